#pragma once
// The line that shows one keyed transmission: the air monitor prints one for
// every station on a channel, the traffic log one for each send of its own.
//
//   12.345 COM1@4711 lead=494 data=83 tail=275 bytes=10: AA 55 01 27 FF 03 61 62 63 0D
//
// Key-up (RTS on) in seconds since an origin; then milliseconds, each rounded
// to the nearest, from key-up to the first byte, of the bytes, and from the last
// byte to key-down (RTS off); the byte count and every byte as two upper-case hex
// digits. A transmission that carried nothing has its whole keyed time as lead
// and shows "bytes=0:".

#include <string>
#include <string_view>

#include "platform/time.h"

namespace platform {

struct KeyedTransmission {
  std::string_view who;  // a station's name, or "tx" in the log
  TimePoint key_up{};
  // Start of the first and end of the last byte; both key_down when none was carried.
  TimePoint first_byte_start{};
  TimePoint last_byte_end{};
  TimePoint key_down{};
  std::string_view bytes;
};

// Without a line end.
std::string FormatMonitorLine(const KeyedTransmission& transmission, TimePoint origin);

// "12.345": the time from `origin` to `at`, in seconds with milliseconds.
std::string FormatSeconds(TimePoint at, TimePoint origin);

// "bytes=3: 61 62 0D", or "bytes=0:".
std::string FormatBytes(std::string_view bytes);

}  // namespace platform
