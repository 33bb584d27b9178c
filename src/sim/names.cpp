#include "sim/names.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

// One rule for the command line and the channel directory: names become file
// names there, so the alphabet stays small and safe.
bool IsValidName(std::string_view name) {
  const auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '@';
  };
  return !name.empty() && name.size() <= kMaxNameLength && name.front() != '.' &&
         std::all_of(name.begin(), name.end(), allowed);
}

void CheckName(std::string_view what, std::string_view name) {
  if (IsValidName(name)) return;
  throw std::invalid_argument("invalid " + std::string(what) + " name \"" + std::string(name) +
                              "\": use 1 to 64 of A-Z a-z 0-9 . _ - @, not starting with a dot");
}

}  // namespace sim
