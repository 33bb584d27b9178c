#include "app/station_run.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <variant>

#include "control/control.h"
#include "platform/errors.h"
#include "radio/radio.h"
#include "report/report.h"
#include "stats/log_format.h"
#include "stats/test_typist.h"

namespace app {

namespace {

// Tells the operator, once, that the log stopped: at a poll of the keyboard, where
// the main loop and the modem wait are between steps.
class LogNoticeKeys final : public platform::Keyboard {
 public:
  LogNoticeKeys(platform::Keyboard& keys, std::function<std::optional<std::string>()> problem)
      : keys_(keys), problem_(std::move(problem)) {}
  std::string Poll() override {
    if (!told_ && problem_ && station != nullptr) {
      if (const auto problem = problem_()) {
        told_ = true;
        radio::ShowNotice(*station, "*** Log stopped: " + *problem + " ***");
      }
    }
    return keys_.Poll();
  }
  control::Station* station = nullptr;

 private:
  platform::Keyboard& keys_;
  std::function<std::optional<std::string>()> problem_;
  bool told_ = false;
};

// With the simulator a modem hangs on every port.
class SimPortPresence final : public platform::PortPresence {
 public:
  bool Present(int) override { return true; }
};

// The station's end, in the log when there is one.
void LogEnd(platform::LoggedPort* log, const char* error) {
  if (log == nullptr) return;
  try {
    if (error != nullptr) log->Event(std::string("error ") + error);
    log->Event("end");
  } catch (const platform::PlatformError&) {
    // The log itself failed: the error that ends the program says more.
  }
}

}  // namespace

RunOutcome RunStation(const CommandLine& cl, int port_number, StationWorld& world) {
  std::optional<stats::TestTypist> typist;
  if (cl.test_count) {
    typist.emplace(world.keyboard, world.clock,
                   stats::TestRunOptions{.count = *cl.test_count,
                                         .length = cl.test_length,
                                         .gap = std::chrono::duration_cast<platform::Duration>(
                                             std::chrono::duration<double>(cl.test_gap_seconds))});
  }
  platform::TickClock& station_clock = typist ? typist->clock() : world.clock;
  LogNoticeKeys keys(typist ? typist->keyboard() : world.keyboard, world.log_problem);

  std::optional<platform::LoggedPort> logged;
  if (world.log_sink != nullptr) logged.emplace(world.port, station_clock, *world.log_sink);
  platform::LoggedPort* log = logged ? &*logged : nullptr;
  platform::SerialPort& port = log ? static_cast<platform::SerialPort&>(*log) : world.port;
  SimPortPresence sim_presence;
  platform::PortPresence& presence = cl.sim ? sim_presence : world.presence;
  platform::Services services{station_clock, keys,       port,    world.presenter,
                              world.sound,   world.stop, presence};
  control::StationConfig config{cl.command_tail, cl.ignore_dsr, world.seed + 2};
  if (!world.com1_device.empty()) config.com1_device = world.com1_device;
  control::Station station(services, config);
  keys.station = &station;
  if (typist) typist->Watch(station);
  if (log) {
    station.observers.event = [log](std::string_view event) { log->Event(event); };
    log->Event(stats::FormatStartText(world.local_time, port_number, world.port.Describe()));
  }
  stats::Recorder recorder;
  std::function<void(const stats::Event&)> to_log;
  if (log) {
    to_log = [log](const stats::Event& event) {
      if (auto text = stats::FormatEventText(event)) log->Event(*text);
    };
  }
  stats::WatchStation(station, recorder, to_log);
  RunOutcome outcome;
  try {
    // Both startup errors were ruled out before the terminal was taken over.
    if (control::Startup(station) != control::StartupOutcome::kRunning) {
      outcome.status = kExitUsage;
      return outcome;
    }
    control::MainLoopEntry(station);
  } catch (const control::ProgramEnd&) {
    stats::EndRun(station, recorder);
    if (log) log->Stats(stats::FormatStatsLine(recorder.stats()));
    LogEnd(log, nullptr);
    const auto& figures = recorder.stats();
    if (cl.test_count && (figures.timed_out > 0 || figures.refused > 0)) {
      outcome.status = kExitTestNotAcknowledged;
    }
    if (cl.summary) outcome.summary = figures;
    if (world.log_problem) outcome.log_problem = world.log_problem();
    return outcome;
  } catch (const platform::PlatformError& e) {
    LogEnd(log, e.what());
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

int RunReport(const CommandLine::Report& request) {
  std::ifstream in(request.log, std::ios::binary);
  if (!in) {
    std::cerr << "linkchk: cannot read the log " << request.log << ": " << std::strerror(errno)
              << "\n";
    return kExitPortProblem;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string page = report::RenderReport(text.str(), request.log);
  std::string output = request.output.value_or("");
  if (output.empty()) {
    const auto slash = request.log.find_last_of('/');
    const auto dot = request.log.find_last_of('.');
    const bool has_suffix =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    output = (has_suffix ? request.log.substr(0, dot) : request.log) + ".html";
  }
  if (output == "-") {
    std::cout << page << std::flush;
    return kExitOk;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << page;
  out.close();
  if (!out) {
    std::cerr << "linkchk: cannot write the report " << output << ": " << std::strerror(errno)
              << "\n";
    return kExitPortProblem;
  }
  std::cout << output << "\n";
  return kExitOk;
}

}  // namespace app
