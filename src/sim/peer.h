#pragma once
// The simulator's remote station: this program's own engine, headless, on a
// thread of its own, with its own simulated modem on the channel and its own
// real-time clock. It starts as "/1" in Filtered mode and acknowledges every
// good frame; in echo mode it also sends every text it shows back as a
// Filtered-mode message of its own.
//
// PeerStation is the station itself, the same on every system. Peer gives it
// the system's real-time modem and clock: each transport (sim/posix,
// sim/win32) defines Peer.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "control/station.h"
#include "platform/services.h"
#include "platform/stop_signal.h"
#include "sim/air.h"
#include "sim/answer.h"
#include "sim/channel_modem.h"
#include "sim/echo.h"
#include "sim/headless.h"
#include "sim/peer_kind.h"
#include "stats/station_assembly.h"

namespace sim {

struct PeerOptions {
  std::string channel = "default";
  std::string station;  // its name on the channel, e.g. "PEER@4711"
  PeerKind kind = PeerKind::kAck;
  Impairments impairments;  // of what the peer receives
  std::uint64_t seed = 0;
};

class PeerStation {
 public:
  // Starts the station on `clock` and `port`. `wake_stop` must end the clock's
  // idle once raised.
  PeerStation(platform::TickClock& clock, platform::SerialPort& port, const PeerOptions& options,
              WakeFlag& wake_stop);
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

  WakeFlag& wake_stop_;
  Stop stop_;
  NoKeys keyboard_;
  Answering answering_;
  HeadlessPresenter presenter_;
  CountingSound sound_;
  AllPortsPresent presence_;
  platform::Services services_;
  stats::StationAssembly assembly_;
  control::Station& station_;
  mutable std::mutex mutex_;
  std::string failure_;
  std::thread thread_;
};

class Peer {
 public:
  // Joins the channel and starts. Throws like RealTimeModem.
  explicit Peer(const PeerOptions& options);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Why the peer stopped before it was asked to, if it did.
  std::string failure() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
