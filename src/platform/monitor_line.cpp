#include "platform/monitor_line.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

// Milliseconds, rounded to the nearest, half away from zero.
long long RoundedMs(Duration d) {
  const long long ns = d.count();
  return ns >= 0 ? (ns + 500'000) / 1'000'000 : -((-ns + 500'000) / 1'000'000);
}

}  // namespace

std::string FormatSeconds(TimePoint at, TimePoint origin) {
  long long ms = RoundedMs(at - origin);
  const char* sign = ms < 0 ? "-" : "";
  if (ms < 0) ms = -ms;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%03lld", sign, ms / 1000, ms % 1000);
  return text;
}

std::string FormatBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "bytes=" + std::to_string(bytes.size()) + ":";
  text.reserve(text.size() + bytes.size() * 3);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += ' ';
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

std::string FormatMonitorLine(const KeyedTransmission& t, TimePoint origin) {
  // Lead and data are their spans rounded; the tail takes what makes the three
  // add up to key-down less key-up as the rounded moments give it, so that a
  // day of sends adds up to the keyed time of the run to the millisecond.
  const long long keyed = RoundedMs(t.key_down - origin) - RoundedMs(t.key_up - origin);
  long long lead = RoundedMs(t.first_byte_start - t.key_up);
  long long data = RoundedMs(t.last_byte_end - t.first_byte_start);
  const long long tail = std::max(0LL, keyed - lead - data);
  data = std::max(0LL, keyed - lead - tail);
  lead = keyed - data - tail;
  char times[96];
  std::snprintf(times, sizeof times, " lead=%lld data=%lld tail=%lld ", lead, data, tail);
  return FormatSeconds(t.key_up, origin) + " " + std::string(t.who) + times + FormatBytes(t.bytes);
}

}  // namespace platform
