#include "sim/sequence_gaps.h"

namespace sim {

std::uint32_t SequenceGaps::Note(const std::string& station, std::uint32_t sequence) {
  auto it = expected_.find(station);
  if (it == expected_.end()) {
    if (expected_.size() >= kMaxStations) expected_.clear();
    expected_.emplace(station, sequence + 1);
    return 0;
  }
  // Unsigned difference: the numbers wrap after 2^32 events.
  const std::uint32_t ahead = sequence - it->second;
  it->second = sequence + 1;
  if (ahead >= 0x80000000u) return 0;  // behind: started again
  missed_ += ahead;
  return ahead;
}

}  // namespace sim
