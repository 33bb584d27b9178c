/*
 * Formats a time as local ISO 8601 text, or gives "unknown" when it cannot be converted or
 * formatted.
 */
#include "platform/posix/local_time.h"

#include <string_view>

namespace posix {

std::string LocalTimestamp(std::time_t at) {
  std::tm local{};
  if (::localtime_r(&at, &local) == nullptr) return "unknown";
  char text[40];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) return "unknown";
  const std::string_view stamp = text;
  // strftime gives "+0100"; ISO 8601's extended form is "+01:00".
  if (stamp.size() < 5) return std::string(stamp);
  // The last two characters are the offset's minutes: "+0100" is cut into "+01" and "00".
  std::string out(stamp.substr(0, stamp.size() - 2));
  out += ':';
  out += stamp.substr(stamp.size() - 2);
  return out;
}

std::string LocalTimestampNow() {
  return LocalTimestamp(std::time(nullptr));
}

}  // namespace posix
