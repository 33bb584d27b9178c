/*
 * Gathers the air events of each station into one Transmission, held in a map by station name
 * while it is open. Add closes it at its key-down, Expire at key-up plus kTransmitTimeOut. Both go
 * through Complete, which uses the recorded end of every byte to cut off what the carrier did not
 * finish. NextExpiry gives the time at which Expire next has work.
 */
#include "sim/air_log.h"

#include <algorithm>

#include "platform/monitor_line.h"

namespace sim {

namespace {

// Ends a transmission when its carrier dropped at `down`: bytes that had not
// ended by then were never received, so they are not counted.
Transmission Complete(Transmission t, const std::vector<TimePoint>& ends, TimePoint down) {
  // With byte ends at 8.3, 16.7 and 25 ms and `down` at 20 ms, two bytes are kept and
  // last_byte_end becomes 16.7 ms.
  t.key_down = down;
  std::size_t kept = 0;
  while (kept < ends.size() && ends[kept] <= t.key_down) ++kept;
  t.bytes.resize(kept);
  if (kept > 0) t.last_byte_end = ends[kept - 1];
  // Also replaces the start of a first byte that was itself cut off.
  if (t.bytes.empty()) t.first_byte_start = t.last_byte_end = t.key_down;
  return t;
}

}  // namespace

std::optional<Transmission> AirLogBuilder::Add(const AirEvent& event) {
  switch (event.kind) {
    case AirEventKind::kKeyUp: {
      // A station already open may key up again even when the map is full; its unfinished
      // transmission is then replaced and not reported.
      if (open_.size() >= kMaxOpen && !open_.contains(event.station)) return std::nullopt;
      Transmission t;
      t.station = event.station;
      t.key_up = event.time;
      open_[event.station] = Open{std::move(t), {}};
      return std::nullopt;
    }
    case AirEventKind::kBytes: {
      auto it = open_.find(event.station);
      if (it == open_.end() || event.bytes.empty()) return std::nullopt;
      Transmission& t = it->second.transmission;
      const TimePoint carrier_end = t.key_up + kTransmitTimeOut;
      std::size_t count = 0;
      // ByteStart of count + 1 is the end of byte `count`. In a run that starts 9.99 s after
      // key-up, the first byte ends at 9.998 s and counts; the second would end at 10.007 s and
      // does not.
      while (count < event.bytes.size() && ByteStart(event.time, count + 1) <= carrier_end) {
        ++count;
      }
      if (count == 0) return std::nullopt;
      if (t.bytes.empty()) t.first_byte_start = event.time;
      t.bytes.append(event.bytes, 0, count);
      for (std::size_t i = 1; i <= count; ++i) {
        it->second.byte_ends.push_back(ByteStart(event.time, i));
      }
      t.last_byte_end = ByteStart(event.time, count);
      return std::nullopt;
    }
    case AirEventKind::kKeyDown: {
      auto it = open_.find(event.station);
      if (it == open_.end()) return std::nullopt;
      // Moved out first, since erasing destroys the map's entry.
      Open open = std::move(it->second);
      open_.erase(it);
      return Complete(std::move(open.transmission), open.byte_ends, event.time);
    }
  }
  return std::nullopt;
}

// The result is in order of station name, as the map is, not of time.
std::vector<Transmission> AirLogBuilder::Expire(TimePoint now) {
  std::vector<Transmission> expired;
  for (auto it = open_.begin(); it != open_.end();) {
    const TimePoint down = it->second.transmission.key_up + kTransmitTimeOut;
    // Expires at exactly `down`, the time NextExpiry gives, so a caller that wakes right then
    // finds it due.
    if (now < down) {
      ++it;
      continue;
    }
    expired.push_back(Complete(std::move(it->second.transmission), it->second.byte_ends, down));
    it = open_.erase(it);
  }
  return expired;
}

TimePoint AirLogBuilder::NextExpiry() const {
  TimePoint next = platform::kNever;
  for (const auto& [station, open] : open_) {
    next = std::min(next, open.transmission.key_up + kTransmitTimeOut);
  }
  return next;
}

std::string FormatMonitorLine(const Transmission& t, TimePoint origin) {
  return platform::FormatMonitorLine(
      {t.station, t.key_up, t.first_byte_start, t.last_byte_end, t.key_down, t.bytes}, origin);
}

std::string FormatMissedLine(const std::string& station, std::uint32_t missed, TimePoint at,
                             TimePoint origin) {
  return platform::FormatSeconds(at, origin) + " " + station + " missed=" + std::to_string(missed);
}

}  // namespace sim
