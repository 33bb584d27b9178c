#include "platform/sim/names.h"

#include <stdexcept>

namespace sim {

namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == '@';
}

}  // namespace

bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name.front() == '.') return false;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

void CheckName(std::string_view what, std::string_view name) {
  if (IsValidName(name)) return;
  throw std::invalid_argument("invalid " + std::string(what) + " name \"" + std::string(name) +
                              "\": use 1 to 64 of A-Z a-z 0-9 . _ - @, not starting with a dot");
}

}  // namespace sim
