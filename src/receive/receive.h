#pragma once
// Reception and link status: reading the port, finding and checking frames,
// acknowledging them, and the status line.

#include <cstddef>
#include <string>

#include "control/station.h"

namespace receive {

// RxBuffer never grows beyond this: bytes that cannot be part of a frame start
// are dropped first.
inline constexpr std::size_t kRxBufferCap = 4096;

// Whether "ACK" stands at frame offsets 8 to 10 from the sync at 1-based `pos`.
bool AckAt(const std::string& buffer, int pos);

void ReceiveFromPort(control::Station& station);
void HandleReceivedFrame(control::Station& station);

// The 80-character status line the flags select, and its attribute.
std::string StatusLineText(const control::ProgramState& state);
// The same into `line`, whose memory is used again (for checks after every step).
void WriteStatusLine(const control::ProgramState& state, std::string& line);
void ShowStatusLine(control::Station& station);

}  // namespace receive
