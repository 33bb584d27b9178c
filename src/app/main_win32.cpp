// linkchk.exe: options, the choice of platform on Windows (the console with a
// COM port or with the simulator), one station, and the exit status its end
// maps to. What a station does is the same as on Linux; only the world differs.

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/station_run.h"
#include "control/control.h"
#include "platform/errors.h"
#include "platform/win32/com_port.h"
#include "platform/win32/console.h"
#include "platform/win32/control_events.h"
#include "platform/win32/local_time.h"
#include "platform/win32/log_file.h"
#include "platform/win32/ports.h"
#include "platform/win32/wait_clock.h"
#include "sim/win32/event_flag.h"
#include "sim/win32/monitor.h"
#include "sim/win32/realtime_clock.h"
#include "sim/win32/realtime_modem.h"
#include "station/peer.h"

namespace {

using app::kExitOk;

// The simulator's peer: its own modem on the channel, its own clock, its station.
struct Peer {
  explicit Peer(const station::PeerOptions& options)
      : modem(sim::SimStationOptions{options.channel, options.station, options.impairments,
                                     options.seed}),
        clock(modem.serial_wake_handle(), modem.dsr_wake_handle(), wake_stop.handle()),
        station(clock, modem.port(), options, wake_stop) {}

  sim::RealTimeModem modem;
  sim::EventFlag wake_stop{"stopping the peer"};
  sim::RealTimeClock clock;
  station::PeerStation station;
};

// The port the station talks through, and what keeps it alive.
struct Line {
  std::unique_ptr<win32::ComPort> device;
  std::unique_ptr<sim::RealTimeModem> modem;
  std::unique_ptr<Peer> peer;
  platform::SerialPort* port = nullptr;
};

std::string Pid() {
  return std::to_string(GetCurrentProcessId());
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
  line.modem =
      std::make_unique<sim::RealTimeModem>(app::SimStationOf(cl, port_number, Pid(), seed));
  line.port = &line.modem->port();
  if (cl.peer) line.peer = std::make_unique<Peer>(app::PeerOf(cl, Pid(), seed));
  return line;
}

// The station on the console (or without one), with its port; both given back when it returns.
app::RunOutcome RunOnConsole(const app::CommandLine& cl, int port_number,
                             win32::ComPortPresence& ports, win32::ControlEvents& events,
                             win32::LogFile* log_file, app::ResultFile* json) {
  const std::uint64_t seed = cl.seed ? *cl.seed : sim::SeedFromClock();
  Line line = AcquireLine(cl, port_number, seed, ports);
  const bool headless =
      app::RunsWithoutScreen(cl, _isatty(_fileno(stdin)) != 0, _isatty(_fileno(stdout)) != 0);
  std::optional<win32::Console> console;
  if (!headless) console.emplace();
  win32::WaitClock clock(console ? console->input_handle() : nullptr, events.wake_handle());
  if (console) clock.SetKeyboardBuffered([&console] { return console->HasBufferedInput(); });
  if (line.modem) {
    clock.SetSerialHandle(line.modem->serial_wake_handle());
    if (!cl.ignore_dsr) clock.SetDsrHandle(line.modem->dsr_wake_handle());
  } else {
    clock.SetSerialPoll([device = line.device.get()] { return device->BytesWaiting() > 0; });
  }

  station::Devices devices(clock, *line.port);
  // Without a screen, standard input is not looked at: its end is no key.
  if (console) {
    devices.keyboard = &*console;
    devices.presenter = &*console;
    devices.sound = &*console;
  }
  devices.stop = &events;
  if (!cl.sim) devices.presence = &ports;
  station::LogOptions log;
  log.sink = log_file;
  log.problem = [log_file] { return log_file ? log_file->problem() : std::nullopt; };
  log.dropping = [log_file] { return log_file && log_file->dropped() > 0; };
  app::StationWorld world{
      .devices = devices,
      .log = std::move(log),
      .local_time = win32::LocalTimestampNow(),
      .local_time_now = [] { return win32::LocalTimestampNow(); },
      .station = cl.sim ? app::SimStationOf(cl, port_number, Pid(), seed).station : std::string(),
      .json = json,
      .seed = seed,
      .com1_device = "\\\\.\\COM1",
      .progress = headless ? &std::cerr : nullptr,
      .progress_bar = headless && _isatty(_fileno(stderr)) != 0};
  app::RunOutcome outcome = app::RunStation(cl, port_number, world);
  if (line.peer) outcome.peer_failure = line.peer->station.failure();
  return outcome;
}

app::RunOutcome RunStation(const app::CommandLine& cl, int port_number,
                           win32::ComPortPresence& ports) {
  // First, so it outlives the port and the console: a close event waits for both.
  win32::ControlEvents events;
  // Before the port and the console: a log that cannot be opened ends the run here.
  std::optional<win32::LogFile> log_file;
  if (cl.log_file) log_file.emplace(*cl.log_file);
  std::optional<app::ResultFile> json;
  if (cl.json_file) json.emplace(*cl.json_file, Pid());
  app::RunOutcome outcome = RunOnConsole(cl, port_number, ports, events,
                                         log_file ? &*log_file : nullptr, json ? &*json : nullptr);
  // The console is the user's again: the log's reader has a while for the rest.
  if (log_file) outcome.log_dropped = log_file->Finish(win32::kLogFlushTime);
  return outcome;
}

int Run(const app::CommandLine& cl) {
  if (const auto status = app::RunWithoutPort(cl)) return *status;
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
    return app::ShowUsage(cl);
  }
  win32::ComPortPresence ports(port_number, cl.device);
  if (!cl.sim && !ports.Present(port_number)) {
    return app::ShowPortNotFound(
        port_number, "linkchk: " + ports.PortName(port_number) +
                         " is not a serial port here; name your adapter with --device COMn"
                         " (linkchk --list-ports shows the ports found; Device Manager shows the"
                         " number under \"Ports (COM & LPT)\"), or try --sim\n");
  }
  return app::FinishRun(RunStation(cl, port_number, ports));
}

}  // namespace

int main(int argc, char** argv) {
  // The console and the port are given back on the way out: nothing to restore.
  return app::Main(argc, argv, Run, nullptr);
}
