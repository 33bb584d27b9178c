/*
 * Runs a complete simulated station on a thread of its own. Parts ties a channel modem, a clock
 * that waits on the modem's events, and simple keyboard, screen and sound objects into the
 * services that the control loop uses. Constructing a Peer starts the loop; destroying it stops
 * and joins the thread.
 */
#include "sim/win32/peer.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "control/control.h"
#include "control/station.h"
#include "radio/radio.h"
#include "sim/echo.h"
#include "sim/headless.h"
#include "sim/win32/event_flag.h"
#include "sim/win32/realtime_clock.h"
#include "sim/win32/realtime_modem.h"

namespace sim {

namespace {

class PeerStop : public platform::StopSignal {
 public:
  bool Requested() override { return requested.load(); }
  std::atomic<bool> requested{false};
};

}  // namespace

// Members are built in declaration order: modem and wake_stop must precede clock, which takes
// their handles, and services must precede station.
struct Peer::Parts {
  explicit Parts(const PeerOptions& options)
      : modem(
            SimStationOptions{options.channel, options.station, options.impairments, options.seed}),
        clock(modem.serial_wake_handle(), modem.dsr_wake_handle(), wake_stop.handle()) {
    station.random = platform::Random{options.seed, "retry"};
    if (options.kind == PeerKind::kEcho) keyboard.Attach(station);
    thread = std::thread([this] { Run(); });
  }

  void Run() {
    try {
      if (control::Startup(station) == control::StartupOutcome::kRunning) {
        control::MainLoopEntry(station);
      }
    } catch (const control::ProgramEnd&) {
    } catch (const std::exception& e) {
      std::lock_guard lock(mutex);
      failure = e.what();
    }
  }

  RealTimeModem modem;
  EventFlag wake_stop{"stopping the peer"};
  PeerStop stop;
  RealTimeClock clock;
  NoKeys no_keys;
  EchoKeyboard keyboard{no_keys};
  HeadlessPresenter presenter;
  CountingSound sound;
  AllPortsPresent presence;
  platform::Services services{clock, keyboard, modem.port(), presenter, sound, stop, presence};
  control::Station station{services, control::StationConfig{"/1", false}};
  mutable std::mutex mutex;
  std::string failure;
  std::thread thread;
};

Peer::Peer(const PeerOptions& options) : parts_(std::make_unique<Parts>(options)) {}

Peer::~Peer() {
  // The flag goes first, so a loop woken by the event finds the request; the event stays set, so
  // later Idle calls do not block either.
  parts_->stop.requested = true;
  parts_->wake_stop.Raise();
  parts_->thread.join();
}

std::string Peer::failure() const {
  std::lock_guard lock(parts_->mutex);
  return parts_->failure;
}

}  // namespace sim
