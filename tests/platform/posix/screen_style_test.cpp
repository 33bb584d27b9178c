#include <gtest/gtest.h>

#include "platform/posix/screen_painter.h"

namespace posix {

using namespace platform;

namespace {

TEST(StyleFor, PcAttributesOnTerminalsWithAndWithoutColours) {
  struct Case {
    std::uint8_t attribute;
    int colors;
    CellStyle style;
  };
  // foreground, background, bold, blink, reverse
  const Case kCases[] = {
      {0x70, 256, {0, 7, false, false, false}},  // black on grey: the bars
      {0xF0, 256, {0, 7, false, true, false}},   // blinking bar
      {0x17, 256, {7, 4, false, false, false}},  // grey on blue
      {0x14, 16, {1, 4, false, false, false}},   // red on blue
      {0x1E, 16, {11, 4, false, false, false}},  // yellow (bright brown) on blue
      {0x1E, 8, {3, 4, true, false, false}},     // ... bold where there are 8 colours
      {0x6F, 8, {7, 3, true, false, false}},     // white on brown
      {0x07, 0, {-1, -1, false, false, false}},  // no colours: dark background plain
      {0x17, 0, {-1, -1, false, false, false}},
      {0x70, 0, {-1, -1, false, false, true}},  // light background reversed
      {0xF0, 0, {-1, -1, false, true, true}},
      {0x3F, 0, {-1, -1, true, false, true}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.attribute} << " " << std::dec << c.colors);
    EXPECT_EQ(StyleFor(c.attribute, c.colors), c.style);
  }
}

}  // namespace
}  // namespace posix
