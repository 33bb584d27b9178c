#include "platform/win32/local_time.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// The log's first line carries it; the report reads it back in this form.
TEST(LocalTimestampNow, IsIso8601WithTheOffset) {
  const std::string stamp = win32::LocalTimestampNow();
  EXPECT_TRUE(
      std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2})")))
      << stamp;
}

}  // namespace
