#pragma once
// Events missed on the way between processes: each sender numbers its events,
// and a receiver that sees a number skip knows how many it did not get.
//
// A number lower than the one expected is a station that started again under
// the same name, not a loss. Bounded: past kMaxStations senders the oldest
// knowledge is forgotten, and a sender is then new again (no gap counted).

#include <cstdint>
#include <string>
#include <unordered_map>

namespace sim {

class SequenceGaps {
 public:
  static constexpr std::size_t kMaxStations = 1024;

  // How many of `station`'s events were missed just before this one.
  std::uint32_t Note(const std::string& station, std::uint32_t sequence);
  std::uint64_t missed() const { return missed_; }

 private:
  std::unordered_map<std::string, std::uint32_t> expected_;
  std::uint64_t missed_ = 0;
};

}  // namespace sim
