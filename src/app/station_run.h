#pragma once
// One station's run, the same on every system: the description of its world
// from the command line (the assembly builds it), the station's end mapped to
// an exit status; and what every main does around it (the requests that need
// no port, the usage page, the simulator's options). Each system's main makes
// the devices (the terminal or console, the clock, the port or the simulated
// modem) and hands them here.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/command_line.h"
#include "app/result_file.h"
#include "sim/channel_modem.h"
#include "station/assembly.h"
#include "station/peer.h"
#include "stats/run_conditions.h"
#include "stats/run_stats.h"

namespace app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitPortProblem = 1;
inline constexpr int kExitUsage = 2;
// A test's own statuses, 3 and 4, are its verdict's (stats/verdict.h).

// Whether the station runs without the screen: --no-screen, or a test or an
// answering station whose standard input or output is not a terminal.
bool RunsWithoutScreen(const CommandLine& cl, bool input_is_terminal, bool output_is_terminal);

// The world of one station, as a system's main has made it.
struct StationWorld {
  // Without a screen no keyboard, presenter or sound; with --sim no presence
  // (a simulated modem hangs on every port).
  station::Devices devices;
  // The --log file (no sink: none), why it stopped, whether it dropped lines;
  // its first line is the run's own (RunStation writes it).
  station::LogOptions log;
  std::string local_time;                       // for the log's first line
  std::function<std::string()> local_time_now;  // for its last line, when the run ends
  std::string station;                          // its name on the simulated channel
  ResultFile* json = nullptr;                   // --json FILE
  std::uint64_t seed = 0;
  std::string com1_device;  // what COM1 stands for, for the help page
  // A run without a screen tells its progress here (standard error), and
  // keeps one line up to date when `progress_bar` (it is a terminal).
  std::ostream* progress = nullptr;
  bool progress_bar = false;
};

// Parses the command line and runs `run`; an exception that ends it (a
// PlatformError above all: the port, the channel or the terminal failed) is
// told after `restore` has given the terminal back.
int Main(int argc, char** argv, const std::function<int(const CommandLine&)>& run,
         const std::function<void()>& restore);

// --help, --version and report, which need no port: their exit status, or
// nullopt for anything else.
std::optional<int> RunWithoutPort(const CommandLine& cl);

// Prints the usage page and what was wrong with the command tail.
int ShowUsage(const CommandLine& cl);

// Prints that the port is not found, and `hint` (what to do) on stderr.
int ShowPortNotFound(int port_number, const std::string& hint);

// The simulated station on the channel, named after the port and `pid` unless
// --station names it, and the peer beside it.
sim::SimStationOptions SimStationOf(const CommandLine& cl, int port_number, const std::string& pid,
                                    std::uint64_t seed);
station::PeerOptions PeerOf(const CommandLine& cl, const std::string& pid, std::uint64_t seed);

// What a station's run leaves for after the terminal is given back.
struct RunOutcome {
  int status = kExitOk;
  std::optional<stats::RunStats> summary;
  std::optional<std::string> log_problem;
  // Of a test: the verdict, PASS or FAIL, and how far it got when interrupted:
  // rows for after the summary's.
  std::string verdict_rows;
  // The platform error that ended a test (the device lost), told after its
  // table; and why the JSON document could not be written.
  std::optional<std::string> failure;
  std::optional<std::string> json_problem;
  std::uint64_t log_dropped = 0;  // lines the log's reader did not take
  // Why the simulated peer stopped on its own, if it did: the run lost its far end.
  std::string peer_failure;
};

// What the run is made under, for the log's first line and the JSON document.
stats::RunConditions ConditionsOf(const CommandLine& cl, int port_number,
                                  const StationWorld& world);

// Runs the station until it ends. ProgramEnd gives the outcome; a
// PlatformError is logged and passed on, but for a test, whose figures it
// gives as an interrupted run's.
RunOutcome RunStation(const CommandLine& cl, int port_number, StationWorld& world);

// Prints what the run left (its summary, a log that stopped), once the terminal
// is the user's again, and gives the exit status.
int FinishRun(const RunOutcome& outcome);

// linkchk report LOG [-o FILE]
int RunReport(const CommandLine::Report& request);

}  // namespace app
