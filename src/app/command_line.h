#pragma once
// The program's options. Parsing is pure: no device, file or channel is looked at
// here, so any argv can be tried (and fuzzed) safely.
//
// One table, Options(), holds every option of the three commands: the terminal's,
// "linkchk report LOG [OPTIONS]"'s and "linkchk study [OPTIONS]"'s. Each entry is
// its names, help line, kind of value, the run it belongs to (OptionRun: what it
// needs, what it refuses) and what it sets; one reader takes the words of every
// command against it.
//
// The words: "--name value" or "--name=value", "-h" and the like alone; "--"
// makes every word after it a word, as are "-" and negative numbers. The
// terminal's words join, by one blank, into the command tail, which startup
// matches against the port switch ("/1", "/ 1", ...); the report takes one word,
// its log, and the study none. -h and --help show a command's help whatever
// follows; --version answers whatever the values are, --list-ports whatever the
// run. A port switch refuses --monitor too, --answer refuses --test.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/study_command.h"
#include "station/peer_kind.h"

namespace app {

struct CommandLine {
  std::string command_tail;           // "/ 2" from the words "/" and "2"
  std::optional<std::string> device;  // --device PATH
  bool ignore_dsr = false;
  bool sim = false;
  std::string channel = "default";
  std::optional<std::string> station;
  std::optional<station::PeerKind> peer;
  double loss_percent = 0;    // 0 to 100
  double bit_error_rate = 0;  // 0 to 1
  std::optional<std::uint64_t> seed;
  bool monitor = false;
  std::optional<std::string> log_file;
  bool list_ports = false;
  bool summary = false;                // --summary, also implied by --test
  std::optional<int> test_count;       // --test N, 1 to 9999
  int test_length = 40;                // --test-length L, 1 to 127
  double test_gap_seconds = 1;         // --test-gap S, 0 to 3600
  std::optional<double> pass_percent;  // --pass PERCENT, 0 to 100
  std::optional<std::string> json_file;
  std::optional<std::string> site;  // --site TEXT, --note TEXT: for the log and the report
  std::optional<std::string> note;
  bool no_screen = false;
  std::optional<station::PeerKind> answer;  // --answer ack|echo
  struct Report {
    std::string log;
    std::optional<std::string> output;  // -o FILE; "-" is standard output
    // No member initializers (clang 14 then cannot make an optional<Report>
    // here): report.emplace() sets both to zero, which is kHtml and the default.
    enum Format { kHtml, kJson, kCsv } format;
    std::uint64_t max_mib;  // --max-size; 0 is 1024
    bool help;              // report --help: its options, nothing read
    bool operator==(const Report&) const = default;
  };
  std::optional<Report> report;  // linkchk report LOG [-o FILE]
  // linkchk study [OPTIONS]
  std::optional<StudyRequest> study;
  bool help = false;
  bool version = false;
  bool operator==(const CommandLine&) const = default;
};

// What an option's value is: how it is checked, and what a completion may offer.
enum class ValueKind {
  kFlag,         // no value
  kDevicePath,   // a serial device, not empty
  kFilePath,     // a file, not empty
  kName,         // of a channel or a station (sim::IsValidName)
  kText,         // any text but an empty one
  kPeerKind,     // ack or echo
  kNumber,       // decimal, from low to high
  kWholeNumber,  // from low to high
  kWholeList,    // whole numbers from low to high, with commas between
  kNumberList,   // numbers from low to high, with commas between
};

// The run an option belongs to.
enum class OptionRun {
  kAny,
  kSimulator,           // needs --sim, not with --monitor
  kSimulatorOrMonitor,  // needs --sim or --monitor
  kRealDevice,          // not with --sim or --monitor
  kStation,             // not with --monitor
  kTest,                // needs --test
  kReport,              // of "linkchk report", not in --help
  kStudy,               // of "linkchk study", not in --help
};

// An option's value once it has passed the checks of its kind.
struct OptionValue {
  std::string text;          // as given
  double number = 0;         // kNumber
  std::uint64_t whole = 0;   // kWholeNumber
  std::vector<double> list;  // kWholeList, kNumberList
  station::PeerKind peer = station::PeerKind::kAck;
};

struct Option {
  std::string_view short_name = {};  // "-h", or empty
  std::string_view long_name = {};   // "--help", or empty beside a short name
  std::string_view value_name = {};  // "PATH" in the help; empty for a flag
  std::string_view help = {};        // the help line after the names
  ValueKind kind = ValueKind::kFlag;
  std::uint64_t low = 0;  // of kNumber and kWholeNumber
  std::uint64_t high = 0;
  OptionRun run = OptionRun::kAny;
  void (*store)(CommandLine&, const OptionValue&) = nullptr;  // sets its fields
};

// Every option, in the order of --help, then the report's, then the study's.
std::span<const Option> Options();

struct CommandLineError {
  std::string message;  // for standard error, one line ended by "\n"
  int exit_status = 2;
  bool operator==(const CommandLineError&) const = default;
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
// What `linkchk report --help` and `linkchk study --help` print.
std::string ReportHelpText();
std::string StudyHelpText();
std::string VersionText();          // "linkchk 0.1.0\n"
std::string_view ProgramVersion();  // "0.1.0"

}  // namespace app
