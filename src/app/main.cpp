// linkchk: options, the choice of platform (a terminal with a serial device or
// with the simulator), one station, and the exit status its end maps to.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/station_run.h"
#include "control/control.h"
#include "platform/errors.h"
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
#include "platform/posix/standard_descriptors.h"
#include "platform/posix/terminal.h"
#include "sim/posix/event_flag.h"
#include "sim/posix/monitor.h"
#include "sim/posix/realtime_clock.h"
#include "sim/posix/realtime_modem.h"
#include "station/peer.h"

namespace {

using app::kExitOk;

// The simulator's peer: its own modem on the channel, its own clock, its station.
struct Peer {
  explicit Peer(const station::PeerOptions& options)
      : modem(sim::SimStationOptions{options.channel, options.station, options.impairments,
                                     options.seed}),
        clock(modem.serial_wake_fd(), modem.dsr_wake_fd(), wake_stop.fd()),
        station(clock, modem.port(), options, wake_stop) {}

  sim::RealTimeModem modem;
  sim::EventFlag wake_stop{"stopping the peer"};
  sim::RealTimeClock clock;
  station::PeerStation station;
};

// The port the station talks through, and what keeps it alive.
struct Line {
  std::unique_ptr<posix::SerialDevice> device;
  std::unique_ptr<sim::RealTimeModem> modem;
  std::unique_ptr<Peer> peer;
  platform::SerialPort* port = nullptr;
  int serial_fd = -1;
  int dsr_fd = -1;
  platform::Duration dsr_look_again{};
};

// The device is no serial port after all: found out by opening it.
struct PortNotFound {};

// Acquires the device or joins the simulated channel; throws PlatformError, or
// PortNotFound where the open was to tell whether the port is there
// (`open_tells`) and it is not: the first look at a pty is the open itself,
// after the lock, and a failure is then told as if it had been looked for.
Line AcquireLine(const app::CommandLine& cl, int port_number, std::uint64_t seed,
                 posix::DevicePortPresence& devices, bool open_tells, platform::StopSignal& stop) {
  Line line;
  if (!cl.sim) {
    const std::string path = devices.DevicePath(port_number);
    try {
      line.device = std::make_unique<posix::SerialDevice>(
          path,
          posix::SerialDeviceOptions{
              .ignore_dsr = cl.ignore_dsr, .lock_dir = posix::LockDirectory(), .stop = &stop});
    } catch (const platform::PlatformError&) {
      if (open_tells && !posix::PortPresent(path)) throw PortNotFound{};
      throw;
    }
    line.port = line.device.get();
    line.serial_fd = line.device->fd();
    line.dsr_fd = line.device->dsr_wake_fd();
    line.dsr_look_again = std::chrono::seconds(1);
    return line;
  }
  const std::string pid = std::to_string(getpid());
  sigset_t current;
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  line.modem = std::make_unique<sim::RealTimeModem>(
      app::SimStationOf(cl, port_number, pid, seed),
      sim::WriteStop{.stop = &stop, .wait_mask = posix::WaitMask(current)});
  line.port = &line.modem->port();
  line.serial_fd = line.modem->serial_wake_fd();
  line.dsr_fd = line.modem->dsr_wake_fd();
  if (cl.peer) line.peer = std::make_unique<Peer>(app::PeerOf(cl, pid, seed));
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

// The station on the terminal (or without one), with its port; the terminal given back when it
// returns.
app::RunOutcome RunOnTerminal(const app::CommandLine& cl, int port_number, Line& line,
                              std::uint64_t seed, posix::DevicePortPresence& ports,
                              posix::Signals& signals, posix::LogFile* log_file,
                              app::ResultFile* json) {
  const bool headless =
      app::RunsWithoutScreen(cl, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1);
  std::optional<posix::Terminal> terminal;
  if (!headless) terminal.emplace();
  posix::PollClock clock(terminal ? posix::Terminal::InputFd() : -1);
  if (terminal) {
    clock.SetKeyboardBuffered([&terminal] { return terminal->HasBufferedInput(); });
    clock.SetScreenWake([&terminal] { return terminal->WakeWithin(); });
    terminal->SetReceivedFd(line.serial_fd);
  }
  clock.SetSerialFd(line.serial_fd);
  if (line.device) {
    clock.SetSerialQuiet(
        [device = line.device.get()](bool quiet) { device->SetNothingWaiting(quiet); });
  }
  if (!cl.ignore_dsr) clock.SetDsrFd(line.dsr_fd, line.dsr_look_again);

  station::Devices devices(clock, *line.port);
  // Without a screen, standard input is not looked at: its end is no key.
  if (terminal) {
    devices.keyboard = &*terminal;
    devices.presenter = &*terminal;
    devices.sound = &*terminal;
  }
  devices.stop = &signals;
  if (!cl.sim) devices.presence = &ports;
  station::LogOptions log;
  log.sink = log_file;
  log.problem = [log_file] { return log_file ? log_file->problem() : std::nullopt; };
  log.dropping = [log_file] { return log_file && log_file->dropped() > 0; };
  app::StationWorld world{
      .devices = devices,
      .log = std::move(log),
      // Only the log and the JSON document show it: no time zone read without them.
      .local_time = log_file != nullptr || json != nullptr ? posix::LocalTimestampNow() : "",
      .local_time_now = [] { return posix::LocalTimestampNow(); },
      .station = cl.sim ? app::SimStationOf(cl, port_number, std::to_string(getpid()), seed).station
                        : std::string(),
      .json = json,
      .seed = seed,
      .com1_device = {},
      .progress = headless ? &std::cerr : nullptr,
      .progress_bar = headless && isatty(STDERR_FILENO) == 1};
  app::RunOutcome outcome = app::RunStation(cl, port_number, world);
  if (line.peer) outcome.peer_failure = line.peer->station.failure();
  if (terminal) terminal->End();
  return outcome;
}

app::RunOutcome RunStation(const app::CommandLine& cl, int port_number,
                           posix::DevicePortPresence& devices, bool open_tells) {
  posix::Signals signals;
  const std::uint64_t seed = cl.seed ? *cl.seed : sim::SeedFromClock();
  // A device only its open can tell is a port (a pty) is opened first: one that
  // is none leaves no log file behind.
  std::optional<Line> opened;
  if (open_tells) opened = AcquireLine(cl, port_number, seed, devices, true, signals);
  // Else before the port and the terminal: a log that cannot be opened ends the
  // run before the port's DTR rises.
  std::optional<posix::LogFile> log_file;
  if (cl.log_file) log_file.emplace(*cl.log_file);
  std::optional<app::ResultFile> json;
  if (cl.json_file) json.emplace(*cl.json_file, std::to_string(getpid()));
  app::RunOutcome outcome;
  {
    // The port is let go before the log's last wait for its reader.
    Line line =
        opened ? std::move(*opened) : AcquireLine(cl, port_number, seed, devices, false, signals);
    opened.reset();
    outcome = RunOnTerminal(cl, port_number, line, seed, devices, signals,
                            log_file ? &*log_file : nullptr, json ? &*json : nullptr);
  }
  // The terminal is the user's again: the log's reader has a while for the rest.
  if (log_file) outcome.log_dropped = log_file->Finish(posix::kLogFlushTime);
  return outcome;
}

int Run(const app::CommandLine& cl) {
  if (const auto status = app::RunWithoutPort(cl)) return *status;
  if (cl.list_ports) {
    std::cout << posix::FormatPortList(posix::ListSerialPorts("/sys", posix::SerialByIdDirectory()))
              << std::flush;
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
    return app::ShowUsage(cl);
  }
  posix::DevicePortPresence devices(port_number, cl.device);
  const std::string path = devices.DevicePath(port_number);
  auto not_found = [&] {
    return app::ShowPortNotFound(port_number, PortNotFoundHint(path, cl.device.has_value()));
  };
  // No open before the lock: opening a real port raises its DTR and RTS.
  const posix::Presence presence =
      cl.sim ? posix::Presence::kPresent : devices.LookBeforeOpening(port_number);
  if (presence == posix::Presence::kAbsent) return not_found();
  if (!cl.sim && posix::IsOwnTerminal(path)) {
    throw platform::PlatformError(path +
                                  " is the terminal this program runs in; the radio needs a "
                                  "serial port of its own: name it with --device");
  }
  try {
    return app::FinishRun(
        RunStation(cl, port_number, devices, presence == posix::Presence::kOpenTells));
  } catch (const PortNotFound&) {
    return not_found();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file, so that nothing takes a standard descriptor's place.
  if (!posix::OpenClosedStandardDescriptors()) return app::kExitPortProblem;
  posix::InstallFatalRestore();
  return app::Main(argc, argv, Run, [] { posix::Terminal::EmergencyRestore(); });
}
