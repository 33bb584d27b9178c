/*
 * Builds the peer from a simulated modem, a clock that sleeps on that modem's descriptors, and the
 * station that runs on both.
 */
#include "sim/peer.h"

#include "sim/posix/event_flag.h"
#include "sim/posix/realtime_clock.h"
#include "sim/posix/realtime_modem.h"

namespace sim {

struct Peer::Impl {
  explicit Impl(const PeerOptions& options)
      : modem(
            SimStationOptions{options.channel, options.station, options.impairments, options.seed}),
        clock(modem.serial_wake_fd(), modem.dsr_wake_fd(), wake_stop.fd()),
        station(clock, modem.port(), options, wake_stop) {}

  // Members are built in this order: the clock needs descriptors from `modem` and `wake_stop`, and
  // `station` uses all three.
  RealTimeModem modem;
  EventFlag wake_stop{"stopping the peer"};
  RealTimeClock clock;
  PeerStation station;
};

Peer::Peer(const PeerOptions& options) : impl_(std::make_unique<Impl>(options)) {}

Peer::~Peer() = default;

std::string Peer::failure() const {
  return impl_->station.failure();
}

}  // namespace sim
