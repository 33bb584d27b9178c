// ParseOptionString on arbitrary text: it either throws std::invalid_argument
// or returns settings inside their ranges, and the same text always gives the
// same answer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "fuzz_support.h"
#include "platform/line_settings.h"

namespace {

using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::LineSettings settings;
  try {
    settings = platform::ParseOptionString(text);
  } catch (const std::invalid_argument& error) {
    Check(std::string_view(error.what()).starts_with("option string \""),
          "message names the string");
    return 0;
  }
  Check(!settings.device.empty(), "a device name");
  Check(text.starts_with(settings.device + ":"), "the device name is the text before ':'");
  Check(settings.speed > 0, "a positive speed");
  Check(settings.data_bits >= 5 && settings.data_bits <= 8, "5 to 8 data bits");
  Check(settings.stop_bits == 1 || settings.stop_bits == 2, "1 or 2 stop bits");
  Check(platform::ParseOptionString(text) == settings, "the same text parses the same");
  return 0;
}
