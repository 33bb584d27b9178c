#pragma once
// Names on a simulated channel. Channel and station names become file names in
// the channel directory, so they are kept to a small, safe alphabet.

#include <string>
#include <string_view>

namespace sim {

inline constexpr std::size_t kMaxNameLength = 64;

// 1 to 64 of A-Z a-z 0-9 . _ - @, not starting with a dot.
bool IsValidName(std::string_view name);

// Throws std::invalid_argument naming `what` ("channel", "station") and the
// rule when `name` is not valid.
void CheckName(std::string_view what, std::string_view name);

}  // namespace sim
