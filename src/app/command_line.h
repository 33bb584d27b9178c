#pragma once
// The program's options. Parsing is pure: no device, file or channel is looked at
// here, so any argv can be tried (and fuzzed) safely.
//
// Every word that is not an option goes, joined by one blank, into the command
// tail, which startup matches against the port switch ("/1", "/ 1", ...).
//
// Options that only make sense together are checked here: the simulator's options
// (--station, --peer, --loss, --bit-errors, --seed) need --sim; --channel needs
// --sim or --monitor; --device and --ignore-dsr are for a real device and refuse
// --sim and --monitor; --log refuses --monitor, and so does a port switch;
// --summary and --test are for a station, --test-length and --test-gap need
// --test. --help, --version and --list-ports skip these checks: they run nothing
// else. "linkchk report LOG [-o FILE]" is a command of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/peer_kind.h"

namespace app {

struct CommandLine {
  std::string command_tail;           // "/ 2" from the words "/" and "2"
  std::optional<std::string> device;  // --device PATH
  bool ignore_dsr = false;
  bool sim = false;
  std::string channel = "default";
  std::optional<std::string> station;
  std::optional<sim::PeerKind> peer;
  double loss_percent = 0;    // 0 to 100
  double bit_error_rate = 0;  // 0 to 1
  std::optional<std::uint64_t> seed;
  bool monitor = false;
  std::optional<std::string> log_file;
  bool list_ports = false;
  bool summary = false;           // --summary, also implied by --test
  std::optional<int> test_count;  // --test N, 1 to 9999
  int test_length = 40;           // --test-length L, 1 to 127
  double test_gap_seconds = 1;    // --test-gap S, 0 to 3600
  struct Report {
    std::string log;
    std::optional<std::string> output;  // -o FILE; "-" is standard output
  };
  std::optional<Report> report;  // linkchk report LOG [-o FILE]
  bool help = false;
  bool version = false;
};

struct CommandLineError {
  std::string message;  // for standard error, one line ended by "\n"
  int exit_status = 2;
};

using ParsedCommandLine = std::variant<CommandLine, CommandLineError>;

// `args` are the words after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
// argv[0] is the program's name and is skipped.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// What to do, one line for standard error after the usage text, for a command
// tail without a port switch: a device path among the words (the habit of other
// serial programs) is shown with --device in front of it.
std::string UsageHint(std::string_view command_tail);

// Texts for standard output, each line ended by "\n".
std::string HelpText();
std::string VersionText();  // "linkchk 0.1.0\n"

}  // namespace app
