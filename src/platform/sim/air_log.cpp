/*
 * Gathers the channel's key-up, byte and key-down events into one record per transmission and
 * formats such a record as a line of text. Add keeps an unfinished record per station in open_
 * from key-up on and hands it out at key-down. Bytes or a key-down with no key-up before them are
 * ignored.
 */
#include "platform/sim/air_log.h"

#include <cstdio>

namespace sim {

namespace {

// Milliseconds, rounded to the nearest, half away from zero.
long long RoundedMs(Duration d) {
  long long ns = d.count();
  // Division cuts toward zero, so half is added first and negatives are mirrored: 1,500,000 ns
  // gives 2, -1,500,000 gives -2.
  return ns >= 0 ? (ns + 500'000) / 1'000'000 : -((-ns + 500'000) / 1'000'000);
}

}  // namespace

std::optional<Transmission> AirLogBuilder::Add(const AirEvent& event) {
  switch (event.kind) {
    case AirEventKind::kKeyUp: {
      Transmission t;
      t.station = event.station;
      t.key_up = event.time;
      // A second key-up without a key-down replaces the unfinished record, bytes included.
      open_[event.station] = std::move(t);
      return std::nullopt;
    }
    case AirEventKind::kBytes: {
      auto it = open_.find(event.station);
      if (it == open_.end() || event.bytes.empty()) return std::nullopt;
      Transmission& t = it->second;
      if (t.bytes.empty()) t.first_byte_start = event.time;
      t.bytes += event.bytes;
      t.last_byte_end = ByteStart(event.time, event.bytes.size());
      return std::nullopt;
    }
    case AirEventKind::kKeyDown: {
      auto it = open_.find(event.station);
      if (it == open_.end()) return std::nullopt;
      Transmission t = std::move(it->second);
      open_.erase(it);
      t.key_down = event.time;
      // Without bytes the whole keyed time counts as lead; data and tail come out as 0.
      if (t.bytes.empty()) t.first_byte_start = t.last_byte_end = t.key_down;
      return t;
    }
  }
  return std::nullopt;
}

std::string FormatMonitorLine(const Transmission& t, TimePoint origin) {
  long long at_ms = RoundedMs(t.key_up - origin);
  // The sign is printed apart because -250 / 1000 is 0 and would lose it: -250 ms becomes -0.250.
  const char* sign = at_ms < 0 ? "-" : "";
  if (at_ms < 0) at_ms = -at_ms;
  char head[256];
  std::snprintf(head, sizeof head, "%s%lld.%03lld %s lead=%lld data=%lld tail=%lld bytes=%zu:", sign,
                at_ms / 1000, at_ms % 1000, t.station.c_str(), RoundedMs(t.first_byte_start - t.key_up),
                RoundedMs(t.last_byte_end - t.first_byte_start),
                RoundedMs(t.key_down - t.last_byte_end), t.bytes.size());
  std::string line = head;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : t.bytes) {
    auto byte = static_cast<unsigned char>(c);
    line += ' ';
    line += kHex[byte >> 4];
    line += kHex[byte & 0x0F];
  }
  return line;
}

}  // namespace sim
