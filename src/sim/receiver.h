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
//  - Transmit time-out: a carrier drops kTransmitTimeOut after its key-up
//    whether or not the key-down ever comes (a sender that died keyed), and
//    at once when the owner knows its station has gone.
//  - Bounded: at most kMaxCarriers carriers and kMaxPendingBytes bytes not yet
//    delivered; an event beyond either is not taken in.
//
// Pure logic: the owner says what time it is and keeps event times near it
// (kAirEventWindow), so that no time computed here overflows.

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/random.h"
#include "sim/air.h"
#include "sim/front_queue.h"

namespace sim {

struct ReceiverUpdate {
  std::string bytes;  // delivered, in order
  bool dsr_changed = false;
};

class Receiver {
 public:
  // How late an air event may be heard and its bytes still collide with those
  // heard before them: between processes events take time on the way; on the
  // virtual channel they are never late, and a short history keeps each
  // receiver's bytes in the cache.
  static constexpr Duration kLateBetweenProcesses = std::chrono::seconds(2);
  static constexpr Duration kLateOnVirtualTime = std::chrono::milliseconds(50);

  Receiver(std::string own_station, Impairments impairments, std::uint64_t seed,
           Duration late = kLateBetweenProcesses);
  // pending_ points into runs_.
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Room for every station of a channel of a hundred keying at once (their
  // acknowledgements of one frame), with some to spare.
  static constexpr std::size_t kMaxCarriers = 256;
  static constexpr std::size_t kMaxPendingBytes = 16384;

  // An air event of another station (events of our own name are ignored).
  // False when it was not taken in because a bound was reached.
  bool Hear(const AirEvent& event);
  // `station` is gone: its carrier, if up, drops at `time`.
  void StationGone(const std::string& station, TimePoint time);
  // Stations whose carrier is up with no key-down heard yet.
  std::vector<std::string> KeyedStations() const;
  // Whether KeyedStations() would name any, without making the list.
  bool AnyoneKeyed() const;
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
    std::uint16_t id = 0;               // its place in ids_
    TimePoint up{};                     // key-up plus kKeyUpTime
    TimePoint down = platform::kNever;  // key-down
    TimePoint last_byte_end = TimePoint::min();
    bool heard = true;
    TimePoint end() const;      // the carrier drops: key-down, or the time-out
    TimePoint release() const;  // when it stops holding DSR off
  };
  // The bytes of one air event, as heard: byte i lasts from
  // ByteStart(start, i) to ByteStart(start, i + 1). Kept whole rather than a
  // byte apiece, so that hearing costs per event and many transmissions on
  // the air at once cost no merging.
  struct Run {
    std::uint16_t station = 0;  // its place in ids_
    std::uint64_t order = 0;    // of arrival: first among bytes that end together
    TimePoint start{};
    std::string bytes;
    std::size_t next = 0;  // the first not delivered
    TimePoint ByteEnd(std::size_t i) const { return ByteStart(start, i + 1); }
  };
  // One byte as it left the air.
  struct Heard {
    TimePoint start{};
    TimePoint end{};
    std::uint64_t order = 0;
    std::uint16_t station = 0;
    std::uint8_t value = 0;
  };
  static bool Later(const Heard& a, const Heard& b);  // by end, then arrival
  static Heard HeardOf(const Run& run, std::size_t index);
  struct Interval {
    TimePoint from{};
    TimePoint to = platform::kNever;
  };

  Carrier* OpenCarrier(std::uint16_t id);
  std::uint16_t NameId(const std::string& station);
  // Numbers again only the stations of the carriers kept.
  void ForgetNames();
  bool KeyedNow(const Carrier& carrier) const;
  // Removes the undelivered bytes of `station` that end after `time`.
  void DropBytesAfter(std::uint16_t id, TimePoint time);
  bool DsrAt(TimePoint t) const;
  bool HeardWhileKeyed(TimePoint from, TimePoint to) const;
  std::uint8_t Receive(const Heard& byte);
  void Prune();
  std::size_t pending_bytes_ = 0;

  std::string own_;
  Duration late_;
  Impairments impairments_;
  platform::Random random_;
  std::vector<Carrier> carriers_;
  // The stations heard, numbered in the order first heard: events are matched
  // to carriers and bytes by number, not by comparing names.
  std::unordered_map<std::string, std::uint16_t> ids_;
  // In order of arrival; delivered ones leave from the front as they pass
  // out of the history. pending_ points at those with bytes to deliver (a
  // deque keeps them in place as it grows and shrinks at its ends).
  std::deque<Run> runs_;
  // A run with bytes to deliver, by when its next byte ends (kept beside the
  // run's place, so that ordering them reads no run). In that order, then by
  // arrival: runs go on at one pace, so a run whose byte is delivered mostly
  // goes back in at the end.
  struct Pending {
    TimePoint due{};  // the end of the run's byte `next`
    std::uint64_t order = 0;
    Run* run = nullptr;
  };
  FrontQueue<Pending> pending_;
  void AddPending(const Pending& pending);
  std::uint64_t next_order_ = 0;
  // Bytes delivered, in the order they left the air, while they can still
  // overlap one to come; they leave from the front.
  FrontQueue<Heard> heard_;
  std::vector<Interval> keyed_;
  TimePoint updated_at_{};
  bool dsr_ = true;
};

}  // namespace sim
