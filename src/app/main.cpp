// linkchk: options, the choice of platform (a terminal with a serial device or
// with the simulator), one station, and the exit status its end maps to.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "platform/posix/clear_screen.h"
#include "platform/posix/fatal_restore.h"
#include "platform/posix/list_ports.h"
#include "platform/posix/local_time.h"
#include "platform/posix/log_file.h"
#include "platform/posix/poll_clock.h"
#include "platform/posix/port_lock.h"
#include "platform/posix/port_presence.h"
#include "platform/posix/serial_device.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"
#include "radio/radio.h"
#include "report/report.h"
#include "sim/posix/monitor.h"
#include "sim/posix/peer.h"
#include "sim/posix/realtime_modem.h"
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
  std::unique_ptr<posix::SerialDevice> device;
  std::unique_ptr<sim::RealTimeModem> modem;
  std::unique_ptr<sim::Peer> peer;
  platform::SerialPort* port = nullptr;
  int serial_fd = -1;
  int dsr_fd = -1;
  platform::Duration dsr_look_again{};
};

std::string StationName(const app::CommandLine& cl, int port_number) {
  if (cl.station) return *cl.station;
  return "COM" + std::to_string(port_number) + "@" + std::to_string(getpid());
}

sim::Impairments ImpairmentsOf(const app::CommandLine& cl) {
  sim::Impairments impairments;
  impairments.loss_percent = cl.loss_percent;
  impairments.bit_error_rate = cl.bit_error_rate;
  return impairments;
}

// Acquires the device or joins the simulated channel; throws PlatformError.
Line AcquireLine(const app::CommandLine& cl, int port_number, std::uint64_t seed,
                 posix::DevicePortPresence& devices, platform::StopSignal& stop) {
  Line line;
  if (!cl.sim) {
    line.device = std::make_unique<posix::SerialDevice>(
        devices.DevicePath(port_number),
        posix::SerialDeviceOptions{
            .ignore_dsr = cl.ignore_dsr, .lock_dir = posix::LockDirectory(), .stop = &stop});
    line.port = line.device.get();
    line.serial_fd = line.device->fd();
    line.dsr_fd = line.device->dsr_wake_fd();
    line.dsr_look_again = std::chrono::seconds(1);
    return line;
  }
  const std::string name = StationName(cl, port_number);
  sigset_t current;
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  line.modem = std::make_unique<sim::RealTimeModem>(
      sim::SimStationOptions{.channel = cl.channel,
                             .station = name,
                             .impairments = ImpairmentsOf(cl),
                             .seed = seed,
                             .stop = &stop,
                             .wait_mask = posix::WaitMask(current)});
  line.port = &line.modem->port();
  line.serial_fd = line.modem->serial_wake_fd();
  line.dsr_fd = line.modem->dsr_wake_fd();
  if (cl.peer) {
    line.peer =
        std::make_unique<sim::Peer>(sim::PeerOptions{.channel = cl.channel,
                                                     .station = "PEER@" + std::to_string(getpid()),
                                                     .kind = *cl.peer,
                                                     .impairments = {},
                                                     .seed = seed + 1});
  }
  return line;
}

// What to do when the port's device is not a serial port.
std::string PortNotFoundHint(const std::string& path, bool named) {
  const std::string list = "linkchk --list-ports shows the serial ports found";
  if (!named) {
    return "linkchk: " + path + " is not a serial port here; name your adapter with --device (" +
           list + "), or try --sim\n";
  }
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  return "linkchk: --device " + path + (exists ? ": not a serial port" : ": no such device") +
         "; " + list + "\n";
}

// Tells the operator, once, that the log stopped: at a poll of the keyboard, where
// the main loop and the modem wait are between steps.
class LogNoticeKeys final : public platform::Keyboard {
 public:
  LogNoticeKeys(platform::Keyboard& keys, const posix::LogFile* log) : keys_(keys), log_(log) {}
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
  const posix::LogFile* log_;
  bool told_ = false;
};

// What a station's run leaves for after the terminal is restored.
struct RunOutcome {
  int status = kExitOk;
  std::optional<stats::RunStats> summary;
  std::optional<std::string> log_problem;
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

RunOutcome RunStation(const app::CommandLine& cl, int port_number,
                      posix::DevicePortPresence& devices) {
  posix::Signals signals;
  // Before the port and the terminal: a log that cannot be opened ends the run here.
  std::optional<posix::LogFile> log_file;
  if (cl.log_file) log_file.emplace(*cl.log_file);
  const std::uint64_t seed = cl.seed ? *cl.seed : sim::SeedFromClock();
  Line line = AcquireLine(cl, port_number, seed, devices, signals);
  posix::Terminal terminal;
  posix::PollClock clock(posix::Terminal::InputFd());
  clock.SetKeyboardBuffered([&terminal] { return terminal.HasBufferedInput(); });
  clock.SetScreenWake([&terminal] { return terminal.WakeWithin(); });
  terminal.SetReceivedFd(line.serial_fd);
  clock.SetSerialFd(line.serial_fd);
  if (!cl.ignore_dsr) clock.SetDsrFd(line.dsr_fd, line.dsr_look_again);

  std::optional<stats::TestTypist> typist;
  if (cl.test_count) {
    typist.emplace(terminal, clock,
                   stats::TestRunOptions{.count = *cl.test_count,
                                         .length = cl.test_length,
                                         .gap = std::chrono::duration_cast<platform::Duration>(
                                             std::chrono::duration<double>(cl.test_gap_seconds))});
  }
  platform::TickClock& station_clock = typist ? typist->clock() : clock;
  LogNoticeKeys keys(typist ? typist->keyboard() : static_cast<platform::Keyboard&>(terminal),
                     log_file ? &*log_file : nullptr);

  SimPresence sim_presence;
  platform::PortPresence& present =
      cl.sim ? static_cast<platform::PortPresence&>(sim_presence) : devices;
  std::optional<platform::LoggedPort> logged;
  if (log_file) logged.emplace(*line.port, station_clock, *log_file);
  platform::LoggedPort* log = logged ? &*logged : nullptr;
  platform::SerialPort& port = log ? static_cast<platform::SerialPort&>(*log) : *line.port;
  platform::Services services{station_clock, keys, port, terminal, terminal, signals, present};
  control::Station station(services,
                           control::StationConfig{cl.command_tail, cl.ignore_dsr, seed + 2});
  keys.station = &station;
  if (typist) typist->Watch(station);
  if (log) {
    station.observers.event = [log](std::string_view event) { log->Event(event); };
    log->Event(
        stats::FormatStartText(posix::LocalTimestampNow(), port_number, line.port->Describe()));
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
    std::cout << posix::FormatPortList(posix::ListSerialPorts()) << std::flush;
    return kExitOk;
  }
  if (cl.monitor) {
    posix::Signals signals;
    // The monitor has no ppoll of ours to let the signals through: take them at any time.
    pthread_sigmask(SIG_SETMASK, &signals.OriginalMask(), nullptr);
    return sim::RunMonitor(cl.channel, STDOUT_FILENO, signals, posix::LocalTimestampNow());
  }

  const int port_number = control::MatchPortSwitch(cl.command_tail);
  if (port_number == 0) {
    posix::ClearStdoutScreen();
    std::cout << control::UsageText() << std::flush;
    std::cerr << app::UsageHint(cl.command_tail) << std::flush;
    return kExitUsage;
  }
  posix::DevicePortPresence devices(port_number, cl.device);
  if (!cl.sim && !devices.Present(port_number)) {
    std::cout << control::PortNotFoundText(port_number) << std::flush;
    std::cerr << PortNotFoundHint(devices.DevicePath(port_number), cl.device.has_value());
    return kExitPortProblem;
  }
  if (!cl.sim && posix::IsOwnTerminal(devices.DevicePath(port_number))) {
    throw platform::PlatformError(devices.DevicePath(port_number) +
                                  " is the terminal this program runs in; the radio needs a "
                                  "serial port of its own: name it with --device");
  }
  const RunOutcome outcome = RunStation(cl, port_number, devices);
  // The terminal is itself again: the figures go to standard output.
  if (outcome.summary) std::cout << stats::FormatSummary(*outcome.summary) << std::flush;
  if (outcome.log_problem) {
    std::cerr << "linkchk: " << *outcome.log_problem
              << "; the log stopped there, the radio test went on\n";
  }
  return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
  posix::InstallFatalRestore();
  const auto parsed = app::ParseCommandLine(argc, argv);
  if (const auto* error = std::get_if<app::CommandLineError>(&parsed)) {
    std::cerr << error->message << std::flush;
    return error->exit_status;
  }
  try {
    return Run(std::get<app::CommandLine>(parsed));
  } catch (const std::exception& e) {
    // PlatformError above all: the device, the channel or the terminal failed.
    posix::Terminal::EmergencyRestore();
    std::cerr << "linkchk: " << e.what() << "\n";
    return kExitPortProblem;
  }
}
