#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

struct Glyph {
  std::uint8_t byte;
  char32_t unicode;
  char ascii;
};

TEST(Cp437, WellKnownGlyphs) {
  const Glyph kCases[] = {
      {0x00, U' ', ' '},      {0x01, U'☺', 'o'}, {0x07, U'•', '.'}, {0x0D, U'♪', '*'},
      {0x1B, U'←', '<'},      {0x1E, U'▲', '^'}, {0x1F, U'▼', 'v'}, {0x20, U' ', ' '},
      {0x41, U'A', 'A'},      {0x7E, U'~', '~'}, {0x7F, U'⌂', '^'}, {0x80, U'Ç', 'C'},
      {0x82, U'é', 'e'},      {0x9E, U'₧', 'P'}, {0xB0, U'░', '#'}, {0xB3, U'│', '|'},
      {0xC4, U'─', '-'},      {0xC9, U'╔', '+'}, {0xCD, U'═', '='}, {0xDB, U'█', '#'},
      {0xE1, U'ß', 'B'},      {0xE3, U'π', 'p'}, {0xF8, U'°', 'o'}, {0xFE, U'■', '#'},
      {0xFF, U'\u00A0', ' '},
  };
  for (const Glyph& g : kCases) {
    SCOPED_TRACE(static_cast<int>(g.byte));
    EXPECT_EQ(Cp437ToUnicode(g.byte), g.unicode);
    EXPECT_EQ(Cp437ToAscii(g.byte), g.ascii);
  }
}

TEST(Cp437, NoGlyphOrStandInIsAControlCharacter) {
  std::set<char32_t> seen;
  // An int, because a std::uint8_t counter would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "control code point";
    const auto a = static_cast<unsigned char>(Cp437ToAscii(static_cast<std::uint8_t>(b)));
    EXPECT_TRUE(a >= 0x20 && a <= 0x7E) << "stand-in not printable ASCII";
    // Byte 0 shows as a space, just as 0x20 does, so it is left out of the uniqueness check.
    if (b != 0) {
      EXPECT_TRUE(seen.insert(u).second) << "glyph used twice";
    }
  }
}

TEST(Cp437, TypedCharactersMapBackOnlyToPrintableBytesAndAscii) {
  for (int b = 0x80; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b))), b);
  }
  EXPECT_EQ(UnicodeToCp437(U'\r'), 0x0D);
  EXPECT_EQ(UnicodeToCp437(U'a'), 'a');
  EXPECT_EQ(UnicodeToCp437(U'←'), std::nullopt);  // would be Escape
  EXPECT_EQ(UnicodeToCp437(U'▲'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0x85), std::nullopt);  // a C1 control
}

}  // namespace
}  // namespace platform
