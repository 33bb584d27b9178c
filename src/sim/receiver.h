#pragma once
// What one station's radio hears: the other stations' air events, turned into
// received bytes and the DSR line at the moments they happen.
//
//  - A byte is delivered when its last bit has arrived (its end on the air).
//  - While this station's own radio is keyed it hears nothing: a byte whose air
//    time overlaps an own key-up..key-down interval is lost.
//  - Bytes of two other stations on the air at the same time are both garbled.
//  - DSR is on while the channel is clear: it goes off when another station's
//    carrier comes up (key-up plus kKeyUpTime) and comes back on kDsrHoldTime
//    after that carrier dropped and its last byte was delivered.
//  - Impairments: a lost transmission is not heard at all (no carrier, no
//    bytes); bit errors flip received data bits.
//
// Pure logic: the owner says what time it is.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/random.h"
#include "sim/air.h"

namespace sim {

struct ReceiverUpdate {
  std::string bytes;  // delivered, in order
  bool dsr_changed = false;
};

class Receiver {
 public:
  Receiver(std::string own_station, Impairments impairments, std::uint64_t seed);

  // An air event of another station (events of our own name are ignored).
  void Hear(const AirEvent& event);
  // From now on; a transmission already heard or lost stays so.
  void SetImpairments(Impairments impairments) { impairments_ = impairments; }
  // Our own radio keyed and unkeyed.
  void OwnKeyUp(TimePoint time);
  void OwnKeyDown(TimePoint time);

  // Everything that happened up to `now` (never goes back).
  ReceiverUpdate Update(TimePoint now);
  bool dsr() const { return dsr_; }
  // When Update next has something to do; kNever when nothing is on the way.
  TimePoint NextChange() const;

 private:
  struct Carrier {
    std::string station;
    TimePoint up{};                     // key-up plus kKeyUpTime
    TimePoint down = platform::kNever;  // key-down
    TimePoint last_byte_end = TimePoint::min();
    bool heard = true;
    TimePoint release() const;  // when it stops holding DSR off
  };
  struct AirByte {
    std::string station;
    TimePoint start{};
    TimePoint end{};
    std::uint8_t value = 0;
    bool delivered = false;
  };
  struct Interval {
    TimePoint from{};
    TimePoint to = platform::kNever;
  };

  Carrier* OpenCarrier(const std::string& station);
  bool DsrAt(TimePoint t) const;
  bool HeardWhileKeyed(const AirByte& byte) const;
  std::uint8_t Receive(const AirByte& byte);
  void Prune();

  std::string own_;
  Impairments impairments_;
  platform::Random random_;
  std::vector<Carrier> carriers_;
  std::vector<AirByte> bytes_;  // ordered by end, then by arrival
  std::vector<Interval> keyed_;
  TimePoint updated_at_{};
  bool dsr_ = true;
};

}  // namespace sim
