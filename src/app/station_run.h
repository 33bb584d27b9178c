#pragma once
// One station's run, the same on every system: the statistics and the
// unattended test run wired to it, the traffic log, the station's end mapped to
// an exit status. Each system's main makes the world it runs in (the terminal
// or console, the clock, the port or the simulated modem) and hands it here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "platform/logged_port.h"
#include "platform/services.h"
#include "stats/station_stats.h"

namespace app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitPortProblem = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitTestNotAcknowledged = 3;

// The world of one station, as a system's main has made it.
struct StationWorld {
  platform::TickClock& clock;
  platform::Keyboard& keyboard;
  platform::Presenter& presenter;
  platform::Sound& sound;
  platform::StopSignal& stop;
  platform::PortPresence& presence;
  platform::SerialPort& port;  // the device or the simulated modem
  // The --log file, or null; and why it stopped, once it has.
  platform::LineSink* log_sink = nullptr;
  std::function<std::optional<std::string>()> log_problem;
  std::string local_time;  // for the log's first line
  std::uint64_t seed = 0;
  std::string com1_device;  // what COM1 stands for, for the help page
};

// What a station's run leaves for after the terminal is given back.
struct RunOutcome {
  int status = kExitOk;
  std::optional<stats::RunStats> summary;
  std::optional<std::string> log_problem;
};

// Runs the station until it ends. ProgramEnd gives the outcome; a
// PlatformError is logged and passed on.
RunOutcome RunStation(const CommandLine& cl, int port_number, StationWorld& world);

// Prints what the run left (its summary, a log that stopped), once the terminal
// is the user's again, and gives the exit status.
int FinishRun(const RunOutcome& outcome);

// linkchk report LOG [-o FILE]
int RunReport(const CommandLine::Report& request);

}  // namespace app
