#pragma once
// Air events as datagrams between processes on one channel:
//   "LKS2", kind (1 byte), time in ns of CLOCK_MONOTONIC (8 bytes, little
//   endian), the sender's sequence number (4 bytes, little endian), name
//   length (1 byte), station name, then the bytes carried.

#include <optional>
#include <string>
#include <string_view>

#include "sim/air.h"

namespace sim {

// Bytes of one datagram at most; longer runs go as several events.
inline constexpr std::size_t kMaxDatagramBytes = 4096;

std::string EncodeAirEvent(const AirEvent& event);
// Empty for anything that is not a well-formed event with a valid name.
std::optional<AirEvent> DecodeAirEvent(std::string_view datagram);

}  // namespace sim
