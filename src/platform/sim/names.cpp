#include "platform/sim/names.h"

#include <stdexcept>

#include "control/command_line.h"

namespace sim {

// One rule for the command line and the channel directory.
bool IsValidName(std::string_view name) { return control::IsValidSimName(name); }

void CheckName(std::string_view what, std::string_view name) {
  if (IsValidName(name)) return;
  throw std::invalid_argument("invalid " + std::string(what) + " name \"" + std::string(name) +
                              "\": use 1 to 64 of A-Z a-z 0-9 . _ - @, not starting with a dot");
}

}  // namespace sim
