// linkchk.exe: options, the choice of platform on Windows (the console with a
// COM port or with the simulator), one station, and the exit status its end
// maps to. What a station does is the same as on Linux; only the world differs.

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "app/command_line.h"
#include "control/control.h"
#include "platform/errors.h"
#include "platform/logged_port.h"
#include "platform/win32/com_port.h"
#include "platform/win32/console.h"
#include "platform/win32/control_events.h"
#include "platform/win32/local_time.h"
#include "platform/win32/log_file.h"
#include "platform/win32/ports.h"
#include "platform/win32/wait_clock.h"
#include "radio/radio.h"
#include "report/report.h"
#include "sim/win32/monitor.h"
#include "sim/win32/peer.h"
#include "sim/win32/realtime_modem.h"
#include "stats/log_format.h"
#include "stats/station_stats.h"
#include "stats/test_typist.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitPortProblem = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTestNotAcknowledged = 3;

class SimPresence final : public platform::PortPresence {
 public:
  bool Present(int) override { return true; }
};

// The port the station talks through, and what keeps it alive.
struct Line {
  std::unique_ptr<win32::ComPort> device;
  std::unique_ptr<sim::RealTimeModem> modem;
  std::unique_ptr<sim::Peer> peer;
  platform::SerialPort* port = nullptr;
};

std::string Pid() {
  return std::to_string(GetCurrentProcessId());
}

std::string StationName(const app::CommandLine& cl, int port_number) {
  if (cl.station) return *cl.station;
  return "COM" + std::to_string(port_number) + "@" + Pid();
}

// Acquires the COM port or joins the simulated channel; throws PlatformError.
Line AcquireLine(const app::CommandLine& cl, int port_number, std::uint64_t seed,
                 win32::ComPortPresence& ports) {
  Line line;
  if (!cl.sim) {
    line.device = std::make_unique<win32::ComPort>(
        ports.PortName(port_number), win32::ComPortOptions{.ignore_dsr = cl.ignore_dsr});
    line.port = line.device.get();
    return line;
  }
  sim::Impairments impairments;
  impairments.loss_percent = cl.loss_percent;
  impairments.bit_error_rate = cl.bit_error_rate;
  line.modem = std::make_unique<sim::RealTimeModem>(
      sim::SimStationOptions{.channel = cl.channel,
                             .station = StationName(cl, port_number),
                             .impairments = impairments,
                             .seed = seed});
  line.port = &line.modem->port();
  if (cl.peer) {
    line.peer = std::make_unique<sim::Peer>(sim::PeerOptions{.channel = cl.channel,
                                                             .station = "PEER@" + Pid(),
                                                             .kind = *cl.peer,
                                                             .impairments = {},
                                                             .seed = seed + 1});
  }
  return line;
}

// Tells the operator, once, that the log stopped: at a poll of the keyboard, where
// the main loop and the modem wait are between steps.
class LogNoticeKeys final : public platform::Keyboard {
 public:
  LogNoticeKeys(platform::Keyboard& keys, const win32::LogFile* log) : keys_(keys), log_(log) {}
  std::string Poll() override {
    if (!told_ && log_ != nullptr && log_->problem() && station != nullptr) {
      told_ = true;
      radio::ShowNotice(*station, "*** Log stopped: " + *log_->problem() + " ***");
    }
    return keys_.Poll();
  }
  control::Station* station = nullptr;

 private:
  platform::Keyboard& keys_;
  const win32::LogFile* log_;
  bool told_ = false;
};

// What a station's run leaves for after the console is given back.
struct RunOutcome {
  int status = kExitOk;
  std::optional<stats::RunStats> summary;
  std::optional<std::string> log_problem;
};

void LogEnd(platform::LoggedPort* log, const char* error) {
  if (log == nullptr) return;
  try {
    if (error != nullptr) log->Event(std::string("error ") + error);
    log->Event("end");
  } catch (const platform::PlatformError&) {
    // The log itself failed: the error that ends the program says more.
  }
}

RunOutcome RunStation(const app::CommandLine& cl, int port_number, win32::ComPortPresence& ports) {
  // First, so it outlives the port and the console: a close event waits for both.
  win32::ControlEvents events;
  std::optional<win32::LogFile> log_file;
  if (cl.log_file) log_file.emplace(*cl.log_file);
  const std::uint64_t seed = cl.seed ? *cl.seed : sim::SeedFromClock();
  Line line = AcquireLine(cl, port_number, seed, ports);
  win32::Console console;
  win32::WaitClock clock(console.input_handle(), events.wake_handle());
  clock.SetKeyboardBuffered([&console] { return console.HasBufferedInput(); });
  if (line.modem) {
    clock.SetSerialHandle(line.modem->serial_wake_handle());
    if (!cl.ignore_dsr) clock.SetDsrHandle(line.modem->dsr_wake_handle());
  } else {
    clock.SetSerialPoll([device = line.device.get()] { return device->BytesWaiting() > 0; });
  }

  std::optional<stats::TestTypist> typist;
  if (cl.test_count) {
    typist.emplace(console, clock,
                   stats::TestRunOptions{.count = *cl.test_count,
                                         .length = cl.test_length,
                                         .gap = std::chrono::duration_cast<platform::Duration>(
                                             std::chrono::duration<double>(cl.test_gap_seconds))});
  }
  platform::TickClock& station_clock = typist ? typist->clock() : clock;
  LogNoticeKeys keys(typist ? typist->keyboard() : static_cast<platform::Keyboard&>(console),
                     log_file ? &*log_file : nullptr);

  SimPresence sim_presence;
  platform::PortPresence& present =
      cl.sim ? static_cast<platform::PortPresence&>(sim_presence) : ports;
  std::optional<platform::LoggedPort> logged;
  if (log_file) logged.emplace(*line.port, station_clock, *log_file);
  platform::LoggedPort* log = logged ? &*logged : nullptr;
  platform::SerialPort& port = log ? static_cast<platform::SerialPort&>(*log) : *line.port;
  platform::Services services{station_clock, keys, port, console, console, events, present};
  control::Station station(
      services, control::StationConfig{cl.command_tail, cl.ignore_dsr, seed + 2, "\\\\.\\COM1"});
  keys.station = &station;
  if (typist) typist->Watch(station);
  if (log) {
    station.observers.event = [log](std::string_view event) { log->Event(event); };
    log->Event(
        stats::FormatStartText(win32::LocalTimestampNow(), port_number, line.port->Describe()));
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
    if (log_file) outcome.log_problem = log_file->problem();
    return outcome;
  } catch (const platform::PlatformError& e) {
    LogEnd(log, e.what());
    throw;
  }
}

// linkchk report LOG [-o FILE]
int RunReport(const app::CommandLine::Report& request) {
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
    // Either separator ends a folder on Windows.
    const auto slash = request.log.find_last_of("/\\");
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

int Run(const app::CommandLine& cl) {
  if (cl.help) {
    std::cout << app::HelpText() << std::flush;
    return kExitOk;
  }
  if (cl.version) {
    std::cout << app::VersionText() << std::flush;
    return kExitOk;
  }
  if (cl.report) return RunReport(*cl.report);
  if (cl.list_ports) {
    std::cout << win32::FormatComPortList(win32::ListComPorts()) << std::flush;
    return kExitOk;
  }
  if (cl.monitor) {
    win32::ControlEvents events;
    return sim::RunMonitor(cl.channel, std::cout, events, win32::LocalTimestampNow());
  }

  const int port_number = control::MatchPortSwitch(cl.command_tail);
  if (port_number == 0) {
    win32::ClearStdoutConsole();
    std::cout << control::UsageText() << std::flush;
    std::cerr << app::UsageHint(cl.command_tail) << std::flush;
    return kExitUsage;
  }
  win32::ComPortPresence ports(port_number, cl.device);
  if (!cl.sim && !ports.Present(port_number)) {
    std::cout << control::PortNotFoundText(port_number) << std::flush;
    std::cerr << "linkchk: " << ports.PortName(port_number)
              << " is not a serial port here; name your adapter with --device COMn"
                 " (linkchk --list-ports shows the ports found; Device Manager shows the number"
                 " under \"Ports (COM & LPT)\"), or try --sim\n";
    return kExitPortProblem;
  }
  const RunOutcome outcome = RunStation(cl, port_number, ports);
  // The console is the user's again: the figures go to standard output.
  if (outcome.summary) std::cout << stats::FormatSummary(*outcome.summary) << std::flush;
  if (outcome.log_problem) {
    std::cerr << "linkchk: " << *outcome.log_problem
              << "; the log stopped there, the radio test went on\n";
  }
  return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = app::ParseCommandLine(argc, argv);
  if (const auto* error = std::get_if<app::CommandLineError>(&parsed)) {
    std::cerr << error->message << std::flush;
    return error->exit_status;
  }
  try {
    return Run(std::get<app::CommandLine>(parsed));
  } catch (const std::exception& e) {
    // PlatformError above all: the port, the channel or the console failed. The
    // console and the port were given back on the way out.
    std::cerr << "linkchk: " << e.what() << "\n";
    return kExitPortProblem;
  }
}
