/*
 * Runs a station's engine on its own thread until the destructor asks it to stop and joins.
 */
#include "sim/peer.h"

#include "control/control.h"

namespace sim {

PeerStation::PeerStation(platform::TickClock& clock, platform::SerialPort& port,
                         const PeerOptions& options, WakeFlag& wake_stop)
    : wake_stop_(wake_stop),
      answering_(options.kind),
      services_{clock, keyboard_, port, presenter_, sound_, stop_, presence_},
      assembly_{services_,
                stats::AssemblyOptions{control::StationConfig{"/1", false, options.seed}}},
      station_{assembly_.station()} {
  answering_.Attach(station_);
  // Started last, since Run uses the attached station at once.
  thread_ = std::thread([this] { Run(); });
}

PeerStation::~PeerStation() {
  // Set before the wake, so that the roused station finds the request.
  stop_.requested = true;
  wake_stop_.Raise();
  thread_.join();
}

void PeerStation::Run() {
  // ProgramEnd is a normal end and leaves failure_ empty; an exception leaving the thread would
  // terminate the process.
  try {
    if (control::Startup(station_) == control::StartupOutcome::kRunning) {
      control::MainLoopEntry(station_);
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

}  // namespace sim
