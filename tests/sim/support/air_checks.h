#pragma once
// Checks on a virtual world's air log: which transmissions are
// acknowledgements, frames a station sent again after their answer had reached
// it, and the frames of one station.

#include <string>
#include <vector>

#include "sim/air.h"

namespace sim::testing {

bool IsAck(const Transmission& t);
bool Overlaps(const Transmission& a, const Transmission& b);

// Frames sent again by a station after an acknowledgement of them reached it
// whole: an answer that overlapped nothing else on the air, after the frame.
std::vector<std::string> ResentAfterTheirAck(const std::vector<Transmission>& log);

// Transmissions of `station` that are not acknowledgements.
int FramesOf(const std::vector<Transmission>& log, const std::string& station);

}  // namespace sim::testing
