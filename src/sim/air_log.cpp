#include "sim/air_log.h"

#include "platform/monitor_line.h"

namespace sim {

std::optional<Transmission> AirLogBuilder::Add(const AirEvent& event) {
  switch (event.kind) {
    case AirEventKind::kKeyUp: {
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
      if (t.bytes.empty()) t.first_byte_start = event.time;
      t.bytes += event.bytes;
      for (std::size_t i = 1; i <= event.bytes.size(); ++i) {
        it->second.byte_ends.push_back(ByteStart(event.time, i));
      }
      t.last_byte_end = ByteStart(event.time, event.bytes.size());
      return std::nullopt;
    }
    case AirEventKind::kKeyDown: {
      auto it = open_.find(event.station);
      if (it == open_.end()) return std::nullopt;
      Transmission t = std::move(it->second.transmission);
      std::vector<TimePoint> ends = std::move(it->second.byte_ends);
      open_.erase(it);
      t.key_down = event.time;
      std::size_t kept = 0;
      while (kept < ends.size() && ends[kept] <= t.key_down) ++kept;
      t.bytes.resize(kept);
      if (kept > 0) t.last_byte_end = ends[kept - 1];
      if (t.bytes.empty()) t.first_byte_start = t.last_byte_end = t.key_down;
      return t;
    }
  }
  return std::nullopt;
}

std::string FormatMonitorLine(const Transmission& t, TimePoint origin) {
  return platform::FormatMonitorLine(
      {t.station, t.key_up, t.first_byte_start, t.last_byte_end, t.key_down, t.bytes}, origin);
}

}  // namespace sim
