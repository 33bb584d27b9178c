/*
 * Reads the UTC clock once, converts that reading to local time and prints it with the offset
 * worked out from the two.
 */
#include "platform/win32/local_time.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace win32 {

std::string LocalTimestampNow() {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return "unknown";
  // The offset is what lies between the two readings of the same moment.
  FILETIME utc_file{};
  FILETIME local_file{};
  SystemTimeToFileTime(&utc, &utc_file);
  SystemTimeToFileTime(&local, &local_file);
  auto count = [](const FILETIME& t) {
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                  t.dwLowDateTime);
  };
  // FILETIME counts 100 ns units, so 600,000,000 make a minute: one hour ahead is 36,000,000,000
  // units, 60 minutes, "+01:00". The sign is printed apart from the magnitude, so -210 minutes
  // gives "-03:30".
  const long long offset_minutes = (count(local_file) - count(utc_file)) / 600'000'000LL;
  const long long magnitude = std::llabs(offset_minutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02lld:%02lld", local.wYear,
                local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace win32
