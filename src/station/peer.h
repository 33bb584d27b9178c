#pragma once
// The simulator's remote station: this program's own engine, headless, on a
// thread of its own, on a simulated modem of its own on the channel and its
// own real-time clock, both made by the system's main. It starts as "/1" in
// Filtered mode and acknowledges every good frame; in echo mode it also sends
// every text it shows back as a Filtered-mode message of its own.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/stop_signal.h"
#include "sim/air.h"
#include "sim/channel_modem.h"
#include "station/assembly.h"
#include "station/peer_kind.h"

namespace station {

struct PeerOptions {
  std::string channel = "default";
  std::string station;  // its name on the channel, e.g. "PEER@4711"
  PeerKind kind = PeerKind::kAck;
  sim::Impairments impairments;  // of what the peer receives
  std::uint64_t seed = 0;
};

class PeerStation {
 public:
  // Starts the station on `clock` and `port`. `wake_stop` must end the clock's
  // idle once raised.
  PeerStation(platform::TickClock& clock, platform::SerialPort& port, const PeerOptions& options,
              sim::WakeFlag& wake_stop);
  // Asks the station to end as a signal would (its radio is left unkeyed) and waits.
  ~PeerStation();
  PeerStation(const PeerStation&) = delete;
  PeerStation& operator=(const PeerStation&) = delete;

  // Why the station stopped before it was asked to, if it did.
  std::string failure() const;

 private:
  class Stop : public platform::StopSignal {
   public:
    bool Requested() override { return requested.load(); }
    std::atomic<bool> requested{false};
  };

  void Run();

  sim::WakeFlag& wake_stop_;
  Stop stop_;
  Assembly assembly_;
  mutable std::mutex mutex_;
  std::string failure_;
  std::thread thread_;
};

}  // namespace station
