#pragma once
// The simulator's remote station: this program's own engine, headless, on a
// thread of its own, with its own simulated modem on the channel and its own
// real-time clock. It starts as "/1" in Filtered mode and acknowledges every
// good frame; in echo mode it also sends every text it shows back as a
// Filtered-mode message of its own.

#include <memory>
#include <string>

#include "sim/air.h"
#include "sim/peer_kind.h"

namespace sim {

struct PeerOptions {
  std::string channel = "default";
  std::string station;  // its name on the channel, e.g. "PEER@4711"
  PeerKind kind = PeerKind::kAck;
  Impairments impairments;  // of what the peer receives
  std::uint64_t seed = 0;
};

class Peer {
 public:
  // Joins the channel and starts. Throws like RealTimeModem.
  explicit Peer(const PeerOptions& options);
  // Asks the peer to end as a signal would (its radio is left unkeyed) and waits.
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Why the peer stopped before it was asked to, if it did.
  std::string failure() const;

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace sim
