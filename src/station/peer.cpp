/*
 * Runs an answering station without a screen on a thread of its own: the constructor builds the
 * assembly and starts the thread, and the destructor stops and joins it.
 */
#include "station/peer.h"

#include "control/control.h"

namespace station {

namespace {

Description DescriptionOf(platform::TickClock& clock, platform::SerialPort& port,
                          const PeerOptions& options, platform::StopSignal& stop) {
  Devices devices(clock, port);
  devices.stop = &stop;
  control::StationConfig config;
  config.command_tail = "/1";
  config.random_seed = options.seed;
  Description description(devices, std::move(config));
  description.answer = options.kind;
  return description;
}

}  // namespace

PeerStation::PeerStation(platform::TickClock& clock, platform::SerialPort& port,
                         const PeerOptions& options, sim::WakeFlag& wake_stop)
    : wake_stop_(wake_stop), assembly_(DescriptionOf(clock, port, options, stop_)) {
  // Started last, since Run uses the assembly, the mutex and the failure text at once.
  thread_ = std::thread([this] { Run(); });
}

PeerStation::~PeerStation() {
  stop_.requested = true;
  // The flag is set before the wake, so a clock roused from its idle finds the stop already
  // requested.
  wake_stop_.Raise();
  thread_.join();
}

void PeerStation::Run() {
  control::Station& station = assembly_.station();
  try {
    if (control::Startup(station) == control::StartupOutcome::kRunning) {
      control::MainLoopEntry(station);
    }
  } catch (const control::ProgramEnd&) {
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    failure_ = e.what();
  }
}

std::string PeerStation::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace station
