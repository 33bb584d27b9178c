#pragma once
// The radio channel as the simulated modems see it: what one station puts on
// the air, and the timing constants of the KM-450.
//
// A station's transmission is a sequence of air events: key-up (RTS on), runs
// of bytes carried back to back, key-down (RTS off). The carrier is up from
// key-up plus the key-up time until key-down. Times are on the clock of the
// modems' medium: virtual time in tests, CLOCK_MONOTONIC between processes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/time.h"

namespace sim {

using platform::Duration;
using platform::TimePoint;

// From RTS on until the carrier is up; bytes written earlier are not carried.
inline constexpr Duration kKeyUpTime = std::chrono::milliseconds(100);
// DSR comes back on this long after the last carrier dropped.
inline constexpr Duration kDsrHoldTime = std::chrono::milliseconds(100);
// 1200 bit/s with 10 bits a byte.
inline constexpr std::int64_t kBytesPerSecond = 120;
// The modem's transmit time-out: a transmitter keyed this long drops its
// carrier, so a station that died or hangs keyed cannot jam the channel. Far
// longer than any frame with its lead and tail (about 2 s).
inline constexpr Duration kTransmitTimeOut = std::chrono::seconds(10);
// An air event more than this before or after the receiver's now is not taken
// in: no transmission lasts longer, and nothing far off is kept or added to.
inline constexpr Duration kAirEventWindow = kTransmitTimeOut + std::chrono::seconds(5);

// Whether `time` lies within `window` of `now`, without overflow for any time.
constexpr bool WithinWindow(TimePoint time, TimePoint now, Duration window) {
  const auto t = time.count();
  const auto n = now.count();
  const auto w = window.count();
  return t >= n ? static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(n) <=
                      static_cast<std::uint64_t>(w)
                : static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(t) <=
                      static_cast<std::uint64_t>(w);
}

// Start of byte `index` of a run that starts at `first`. Counted from the start
// of the run, so that long runs keep exact pace (a byte is 8.333... ms).
constexpr TimePoint ByteStart(TimePoint first, std::size_t index) {
  return first + Duration{static_cast<std::int64_t>(index) * 1'000'000'000 / kBytesPerSecond};
}

enum class AirEventKind : std::uint8_t { kKeyUp = 1, kBytes = 2, kKeyDown = 3 };

struct AirEvent {
  AirEventKind kind = AirEventKind::kKeyUp;
  std::string station;
  // kKeyUp: RTS on; kKeyDown: RTS off; kBytes: start of the first byte.
  TimePoint time{};
  // kBytes only: bytes carried back to back from `time`.
  std::string bytes;
  // The sender's count of the events it has put on a channel between
  // processes, so that a receiver sees the ones it missed; 0 elsewhere.
  std::uint32_t sequence = 0;

  friend bool operator==(const AirEvent&, const AirEvent&) = default;
};

// One transmission from key-up to key-down, as the air log and the monitor show it.
struct Transmission {
  std::string station;
  TimePoint key_up{};
  // Start of the first and end of the last byte carried; both equal key_down
  // when nothing was carried.
  TimePoint first_byte_start{};
  TimePoint last_byte_end{};
  TimePoint key_down{};
  std::string bytes;

  friend bool operator==(const Transmission&, const Transmission&) = default;
};

// What a receiving station suffers, drawn from the run's seeded random numbers.
struct Impairments {
  double loss_percent = 0;    // whole transmissions not heard at all
  double bit_error_rate = 0;  // probability of each received data bit flipping
};

}  // namespace sim
