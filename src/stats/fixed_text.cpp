/*
 * Formats a number with std::to_chars in a stack buffer and appends it to the caller's string,
 * with snprintf as the fallback.
 */
#include "stats/fixed_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace stats {

void AppendFixed(std::string& out, double value, int decimals) {
  // The largest double has 309 digits before the point.
  char text[384];
  // The clamp bounds the text: sign, 309 digits, point and 17 decimals make 328 characters. A
  // request for 20 decimals gives 17.
  const int d = std::clamp(decimals, 0, 17);
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, d);
  if (error == std::errc{}) {
    out.append(text, end);
    return;
  }
  const int n = std::snprintf(text, sizeof text, "%.*f", d, value);
  // snprintf returns the full length even when it cuts the text, hence the min.
  if (n > 0) out.append(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
}

std::string FixedText(double value, int decimals) {
  std::string out;
  AppendFixed(out, value, decimals);
  return out;
}

}  // namespace stats
