#include "app/station_run.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <variant>

#include "control/control.h"
#include "platform/errors.h"
#include "radio/radio.h"
#include "report/report.h"
#include "stats/log_format.h"
#include "stats/station_assembly.h"
#include "stats/test_typist.h"

namespace app {

namespace {

// With the simulator a modem hangs on every port.
class SimPortPresence final : public platform::PortPresence {
 public:
  bool Present(int) override { return true; }
};

}  // namespace

RunOutcome RunStation(const CommandLine& cl, int port_number, StationWorld& world) {
  stats::AssemblyOptions options(
      control::StationConfig{cl.command_tail, cl.ignore_dsr, world.seed + 2});
  options.log_sink = world.log_sink;
  stats::RunConditions conditions;
  conditions.date = world.local_time;
  conditions.port = port_number;
  conditions.device = world.port.Describe();
  options.log_start = stats::FormatStartText(conditions);
  options.log_problem = world.log_problem;
  if (!world.com1_device.empty()) options.config.com1_device = world.com1_device;
  if (cl.test_count) {
    options.test = stats::TestRunOptions{.count = *cl.test_count,
                                         .length = cl.test_length,
                                         .gap = std::chrono::duration_cast<platform::Duration>(
                                             std::chrono::duration<double>(cl.test_gap_seconds))};
  }
  SimPortPresence sim_presence;
  const platform::Services parts{
      world.clock,
      world.keyboard,
      world.port,
      world.presenter,
      world.sound,
      world.stop,
      cl.sim ? static_cast<platform::PortPresence&>(sim_presence) : world.presence};
  stats::StationAssembly assembly(parts, std::move(options));
  control::Station& station = assembly.station();
  RunOutcome outcome;
  try {
    // Both startup errors were ruled out before the terminal was taken over.
    if (control::Startup(station) != control::StartupOutcome::kRunning) {
      outcome.status = kExitUsage;
      return outcome;
    }
    control::MainLoopEntry(station);
  } catch (const control::ProgramEnd&) {
    assembly.Finished();
    const auto& figures = assembly.figures();
    if (cl.test_count && (figures.timed_out > 0 || figures.refused > 0)) {
      outcome.status = kExitTestNotAcknowledged;
    }
    if (cl.summary) outcome.summary = figures;
    if (world.log_problem) outcome.log_problem = world.log_problem();
    return outcome;
  } catch (const platform::PlatformError& e) {
    assembly.Failed(e.what());
    throw;
  }
}

int Main(int argc, char** argv, const std::function<int(const CommandLine&)>& run,
         const std::function<void()>& restore) {
  const auto parsed = ParseCommandLine(argc, argv);
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    std::cerr << error->message << std::flush;
    return error->exit_status;
  }
  try {
    return run(std::get<CommandLine>(parsed));
  } catch (const std::exception& e) {
    if (restore) restore();
    std::cerr << "linkchk: " << e.what() << "\n";
    return kExitPortProblem;
  }
}

std::optional<int> RunWithoutPort(const CommandLine& cl) {
  if (cl.help) {
    std::cout << HelpText() << std::flush;
    return kExitOk;
  }
  if (cl.version) {
    std::cout << VersionText() << std::flush;
    return kExitOk;
  }
  if (cl.report) return RunReport(*cl.report);
  return std::nullopt;
}

int ShowUsage(const CommandLine& cl) {
  std::cout << control::UsageText() << std::flush;
  std::cerr << UsageHint(cl.command_tail) << std::flush;
  return kExitUsage;
}

int ShowPortNotFound(int port_number, const std::string& hint) {
  std::cout << control::PortNotFoundText(port_number) << std::flush;
  std::cerr << hint;
  return kExitPortProblem;
}

sim::SimStationOptions SimStationOf(const CommandLine& cl, int port_number, const std::string& pid,
                                    std::uint64_t seed) {
  sim::Impairments impairments;
  impairments.loss_percent = cl.loss_percent;
  impairments.bit_error_rate = cl.bit_error_rate;
  return {.channel = cl.channel,
          .station = cl.station ? *cl.station : "COM" + std::to_string(port_number) + "@" + pid,
          .impairments = impairments,
          .seed = seed};
}

sim::PeerOptions PeerOf(const CommandLine& cl, const std::string& pid, std::uint64_t seed) {
  return {.channel = cl.channel,
          .station = "PEER@" + pid,
          .kind = cl.peer.value_or(sim::PeerKind::kAck),
          .impairments = {},
          .seed = seed + 1};
}

int FinishRun(const RunOutcome& outcome) {
  // The terminal is itself again: the figures go to standard output.
  if (outcome.summary) std::cout << stats::FormatSummary(*outcome.summary) << std::flush;
  if (outcome.log_problem) {
    std::cerr << "linkchk: " << *outcome.log_problem
              << "; the log stopped there, the radio test went on\n";
  }
  return outcome.status;
}

}  // namespace app
