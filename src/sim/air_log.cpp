#include "sim/air_log.h"

#include <algorithm>

#include "platform/monitor_line.h"

namespace sim {

std::optional<Transmission> AirLogBuilder::Add(const AirEvent& event) {
  switch (event.kind) {
    case AirEventKind::kKeyUp: {
      if (open_.size() >= kMaxOpen && !open_.contains(event.station)) return std::nullopt;
      Transmission t;
      t.station = event.station;
      t.key_up = event.time;
      open_[event.station] = std::move(t);
      return std::nullopt;
    }
    case AirEventKind::kBytes: {
      auto it = open_.find(event.station);
      if (it == open_.end() || event.bytes.empty()) return std::nullopt;
      Transmission& t = it->second;
      const TimePoint carrier_end = t.key_up + kTransmitTimeOut;
      std::size_t count = 0;
      while (count < event.bytes.size() && ByteStart(event.time, count + 1) <= carrier_end) {
        ++count;
      }
      if (count == 0) return std::nullopt;
      if (t.bytes.empty()) t.first_byte_start = event.time;
      t.bytes.append(event.bytes, 0, count);
      t.last_byte_end = ByteStart(event.time, count);
      return std::nullopt;
    }
    case AirEventKind::kKeyDown: {
      auto it = open_.find(event.station);
      if (it == open_.end()) return std::nullopt;
      Transmission t = std::move(it->second);
      open_.erase(it);
      t.key_down = std::min(event.time, t.key_up + kTransmitTimeOut);
      if (t.bytes.empty()) t.first_byte_start = t.last_byte_end = t.key_down;
      return t;
    }
  }
  return std::nullopt;
}

std::vector<Transmission> AirLogBuilder::Expire(TimePoint now) {
  std::vector<Transmission> expired;
  for (auto it = open_.begin(); it != open_.end();) {
    if (now - it->second.key_up < kTransmitTimeOut) {
      ++it;
      continue;
    }
    Transmission t = std::move(it->second);
    it = open_.erase(it);
    t.key_down = t.key_up + kTransmitTimeOut;
    if (t.bytes.empty()) t.first_byte_start = t.last_byte_end = t.key_down;
    expired.push_back(std::move(t));
  }
  return expired;
}

std::string FormatMonitorLine(const Transmission& t, TimePoint origin) {
  return platform::FormatMonitorLine(
      {t.station, t.key_up, t.first_byte_start, t.last_byte_end, t.key_down, t.bytes}, origin);
}

}  // namespace sim
