#pragma once
// The local date and time for the log's and the monitor's first lines, on Windows.

#include <string>

namespace win32 {

// ISO 8601 with the offset from UTC: "2026-12-23T14:05:11+01:00".
std::string LocalTimestampNow();

}  // namespace win32
