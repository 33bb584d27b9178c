/*
 * Feeds UTF-8 to a decoder in the pieces that reads might return and compares the characters
 * gathered. Characters cut between reads must come out whole, and malformed bytes must vanish
 * without taking valid neighbours along.
 */
#include "platform/utf8_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Each case: the bytes as the reads returned them, and the characters typed.
struct Reads {
  const char* what;
  std::vector<std::string> reads;
  std::u32string typed;
};

TEST(Utf8Input, CharactersWholeCutAndBroken) {
  // A literal is split where a letter from a to f follows a hex escape, which would otherwise take
  // it in as another digit.
  const Reads kCases[] = {
      {"ASCII and controls", {"a\x1b[A\r"}, U"a\x1b[A\r"},
      {"two, three and four bytes", {"\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80"}, U"é─😀"},
      {"cut after the lead", {"x\xc3", "\xa9y"}, U"xéy"},
      {"cut byte by byte", {"\xf0", "\x9f", "\x98", "\x80"}, U"😀"},
      {"nothing typed while cut", {"\xe2\x94"}, U""},
      {"a stray continuation byte",
       {"a\x80\xbf"
        "b"},
       U"ab"},
      {"a lead whose sequence breaks off",
       {"\xc3"
        "a\xe2\x94\xc3\xa9"},
       U"aé"},
      {"broken across reads", {"\xe2", "\x1b", "[B"}, U"\x1b[B"},
      {"bytes that never occur",
       {"\xc0\xc1\xf5\xff"
        "z"},
       U"z"},
      {"overlong forms",
       {"\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf"
        "k"},
       U"k"},
      {"surrogates", {"\xed\xa0\x80\xed\x9f\xbf"}, U"\ud7ff"},
      {"beyond U+10FFFF", {"\xf4\x90\x80\x80\xf4\x8f\xbf\xbf"}, U"\U0010FFFF"},
  };
  for (const Reads& c : kCases) {
    SCOPED_TRACE(c.what);
    // One decoder serves all reads of a case, since it must remember a cut sequence: "\xe2" then
    // "\x1b" drops the first byte and keeps the ESC.
    Utf8Input input;
    std::u32string typed;
    for (const std::string& bytes : c.reads) input.Decode(bytes, typed);
    EXPECT_EQ(typed, c.typed);
  }
}

}  // namespace
}  // namespace platform
