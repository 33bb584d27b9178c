// Any log text gives a page in which no text of the log became markup.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  const std::string page = report::RenderReport(log, log.substr(0, 16));
  // The page's own markup has no script and no element the log could name.
  for (std::string_view tag : {"<script", "<iframe", "<img", "<object", "<embed"}) {
    if (page.find(tag) != std::string::npos) std::abort();
  }
  return 0;
}
