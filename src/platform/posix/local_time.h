#pragma once
// The local date and time for the log's and the monitor's first lines.

#include <ctime>
#include <string>

namespace posix {

// ISO 8601 with the offset from UTC: "2026-12-23T14:05:11+01:00".
std::string LocalTimestamp(std::time_t at);
std::string LocalTimestampNow();

}  // namespace posix
