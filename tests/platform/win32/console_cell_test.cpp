#include <gtest/gtest.h>

#include "platform/video_memory.h"
#include "platform/win32/console.h"

namespace {

using platform::MakeCell;
using win32::ConsoleCellFor;

// The console's attributes are the PC's; only blink has no place there.
TEST(ConsoleCellFor, GlyphsAndThePcColours) {
  const struct {
    platform::Cell cell;
    win32::ConsoleCell expected;
  } cases[] = {
      {MakeCell('A', 0x17), {L'A', 0x17}},
      {MakeCell(0x1B, 0x07), {L'\u2190', 0x07}},  // ESC on the line is an arrow
      {MakeCell(0x00, 0x70), {L' ', 0x70}},
      {MakeCell(0x1E, 0x70), {L'\u25B2', 0x70}},
      {MakeCell(0xB3, 0x1F), {L'\u2502', 0x1F}},
      {MakeCell('x', 0x9E), {L'x', 0x1E}},  // blinking yellow on blue
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConsoleCellFor(c.cell), c.expected) << std::hex << c.cell;
  }
}

}  // namespace
