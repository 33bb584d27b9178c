#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A platform call failed (device gone, terminal lost). The message names the
// device and the system's reason; main() ends the program with status 1.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace platform
