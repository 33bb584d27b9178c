#pragma once
// Time as the engine sees it: nanoseconds since the clock started, counted in
// the PC timer's ticks where the program's own rules speak of ticks.

#include <chrono>
#include <cstdint>

namespace platform {

using Duration = std::chrono::nanoseconds;
// A moment, as the time since the clock started.
using TimePoint = std::chrono::nanoseconds;

// The PC timer runs at 1193180 Hz divided by 65536: 18.20648193359375 ticks a second.
inline constexpr std::int64_t kTimerHz = 1'193'180;
inline constexpr std::int64_t kTimerDivisor = 65'536;
inline constexpr double kTicksPerSecond = 18.20648193359375;

// The exact length of `ticks` PC clock ticks (9 ticks are 494.3 ms).
constexpr Duration TicksToDuration(std::int64_t ticks) {
  constexpr std::int64_t kNumerator = kTimerDivisor * 1'000'000'000LL;
  constexpr std::int64_t kWhole = kNumerator / kTimerHz;
  constexpr std::int64_t kRest = kNumerator % kTimerHz;
  return Duration{ticks * kWhole + ticks * kRest / kTimerHz};
}

// Whole ticks that have passed in `d` (rounded down).
constexpr std::int64_t DurationToTicks(Duration d) {
  constexpr std::int64_t kNumerator = kTimerDivisor * 1'000'000'000LL;
  // d * hz / numerator without overflow for any run shorter than a few years.
  return static_cast<std::int64_t>(static_cast<long double>(d.count()) * kTimerHz / kNumerator);
}

inline constexpr TimePoint kNever = TimePoint::max();

}  // namespace platform
