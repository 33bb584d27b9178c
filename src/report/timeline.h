#pragma once
// What the timeline of a run shows, in memory that does not grow with the run:
// each lane (keyed, sent, ack, time-out, received, beacon) is a row of at most
// kSlots time slots. When an event falls past the last slot, neighbouring slots
// are merged two by two and every slot covers twice the time. A slot keeps how
// many events fell in it, when the first began and the last ended, and the
// description of its first event, so a short run draws one mark per event as
// before and a day-long one still fits the page.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/run_stats.h"

namespace report {

enum class Lane { kKeyed, kSent, kAck, kTimeOut, kReceived, kBeacon };
inline constexpr std::size_t kLanes = 6;

struct Slot {
  std::size_t index = 0;  // from the start, in slot widths
  std::int64_t count = 0;
  stats::TimePoint first{};
  stats::TimePoint last_end{};
  const char* cls = "";  // the most telling event's colour class
  std::string title;     // of its first event
  int rank = 0;          // how telling `cls` is: a time-out over a retry over a first send
};

class Timeline {
 public:
  static constexpr std::size_t kSlots = 1024;

  // `start` is the run's first moment; events before it count in the first slot.
  void Begin(stats::TimePoint start);
  // The slot's title is the caller's to write when Add returns it: only the
  // first event of a slot is described, and no text is made for the others.
  Slot* Add(Lane lane, stats::TimePoint at, stats::Duration lasting, const char* cls, int rank);

  stats::TimePoint start() const { return start_; }
  stats::Duration slot_width() const { return width_; }
  // The slots that hold an event, in order of time.
  const std::vector<Slot>& lane(Lane l) const { return lanes_[static_cast<std::size_t>(l)]; }

 private:
  void Widen();

  stats::TimePoint start_{};
  stats::Duration width_ = std::chrono::milliseconds(250);
  std::array<std::vector<Slot>, kLanes> lanes_;  // each kSlots at most
};

}  // namespace report
