/*
 * Sorts transmissions by their exact bytes, with no parsing. The resend check walks the log once
 * and remembers, for each station, which frame bytes were cleanly answered.
 */
#include "sim/support/air_checks.h"

#include <map>
#include <set>

#include "radio/radio.h"

namespace sim::testing {

bool IsAck(const Transmission& t) {
  return t.bytes == radio::AckMessage() + "\r";
}

// Ends are exclusive: one transmission keyed up at the very instant another keys down does not
// overlap it.
bool Overlaps(const Transmission& a, const Transmission& b) {
  return a.key_up < b.key_down && b.key_up < a.key_down;
}

std::vector<std::string> ResentAfterTheirAck(const std::vector<Transmission>& log) {
  std::vector<std::string> faults;
  std::map<std::string, std::set<std::string>> answered;  // station -> frames acknowledged
  for (std::size_t i = 0; i < log.size(); ++i) {
    const Transmission& t = log[i];
    if (IsAck(t)) {
      bool clear = true;
      for (std::size_t j = 0; j < log.size(); ++j) {
        if (j != i && Overlaps(log[j], t)) clear = false;
      }
      if (!clear) continue;
      // The answer is for the frame that ended last before it began.
      const Transmission* frame = nullptr;
      // Only earlier entries are looked at and the last match stays, so this relies on the log's
      // order.
      for (std::size_t j = 0; j < i; ++j) {
        if (log[j].station != t.station && !IsAck(log[j]) && log[j].key_down <= t.key_up) {
          frame = &log[j];
        }
      }
      if (frame != nullptr) answered[frame->station].insert(frame->bytes);
      continue;
    }
    // Entries are never removed, so the same bytes count as a resend however much later they go
    // out.
    if (answered[t.station].count(t.bytes) != 0) {
      faults.push_back(t.station + " sent again after its acknowledgement: " + t.bytes);
    }
  }
  return faults;
}

int FramesOf(const std::vector<Transmission>& log, const std::string& station) {
  int count = 0;
  for (const Transmission& t : log) count += t.station == station && !IsAck(t);
  return count;
}

}  // namespace sim::testing
