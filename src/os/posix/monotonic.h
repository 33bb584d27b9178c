#pragma once
// CLOCK_MONOTONIC as the program's time points, and durations as timespecs:
// shared by the real tick clock and the simulator's real-time code.

#include <time.h>

#include "platform/time.h"

namespace posix {

inline platform::TimePoint MonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return platform::TimePoint{std::chrono::seconds(now.tv_sec) +
                             std::chrono::nanoseconds(now.tv_nsec)};
}

// A relative or absolute time for ppoll() or clock_nanosleep(); never negative.
inline timespec ToTimespec(platform::Duration d) {
  if (d.count() < 0) d = platform::Duration{0};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((d - seconds).count())};
}

}  // namespace posix
