#include "sim/win32/peer.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "control/control.h"
#include "control/station.h"
#include "radio/radio.h"
#include "sim/headless.h"
#include "sim/win32/realtime_clock.h"
#include "sim/win32/realtime_modem.h"
#include "sim/win32/text.h"

namespace sim {

namespace {

class PeerStop : public platform::StopSignal {
 public:
  bool Requested() override { return requested.load(); }
  std::atomic<bool> requested{false};
};

// Nobody types at the peer. The keyboard is read at every main-loop pass on
// the peer's own thread, which makes it the place where texts to echo become
// messages, exactly as if they had been typed and sent.
class EchoKeyboard : public platform::Keyboard {
 public:
  std::string Poll() override {
    auto& s = station->state;
    if (!pending.empty() && s.FilterMode == 1 && s.BeaconOn == 0) {
      s.TxLine = std::move(pending.front());
      pending.pop_front();
      radio::QueueMessage(*station);
    }
    return {};
  }
  control::Station* station = nullptr;
  std::deque<std::string> pending;
};

}  // namespace

struct Peer::Parts {
  explicit Parts(const PeerOptions& options)
      : modem(
            SimStationOptions{options.channel, options.station, options.impairments, options.seed}),
        clock(modem.serial_wake_handle(), modem.dsr_wake_handle(), wake_stop.handle()) {
    keyboard.station = &station;
    if (options.kind == PeerKind::kEcho) {
      station.observers.text_shown = [this](std::string_view text) {
        keyboard.pending.emplace_back(text);
      };
    }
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
  EchoKeyboard keyboard;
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
  parts_->stop.requested = true;
  parts_->wake_stop.Raise();
  parts_->thread.join();
}

std::string Peer::failure() const {
  std::lock_guard lock(parts_->mutex);
  return parts_->failure;
}

}  // namespace sim
