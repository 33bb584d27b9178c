#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using K = TerminalKey;

// One step of input: an event, or a pause in which nothing more was waiting.
struct Step {
  bool pause = false;
  TerminalEvent event{};
};
Step C(char32_t c) {
  return {false, TerminalEvent::Character(c)};
}
Step Key(TerminalKey k) {
  return {false, TerminalEvent::Key(k)};
}
const Step kPause{true, {}};

std::string X(int scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

struct Case {
  const char* name;
  std::vector<Step> input;
  std::vector<std::string> keys;
};

TEST(KeyDecoder, Table) {
  const Case kCases[] = {
      {"letter", {C('a')}, {"a"}},
      {"letters in one burst", {C('a'), C('b'), Key(K::kF1)}, {"a", "b", X(59)}},
      {"F1-F4", {Key(K::kF1), Key(K::kF2), Key(K::kF3), Key(K::kF4)}, {X(59), X(60), X(61), X(62)}},
      {"F5, F10, F11, F12",
       {Key(K::kF5), Key(K::kF10), Key(K::kF11), Key(K::kF12)},
       {X(63), X(68), X(133), X(134)}},
      {"cursor keys",
       {Key(K::kUp), Key(K::kDown), Key(K::kLeft), Key(K::kRight)},
       {X(72), X(80), X(75), X(77)}},
      {"editing keys",
       {Key(K::kHome), Key(K::kEnd), Key(K::kPageUp), Key(K::kPageDown), Key(K::kInsert),
        Key(K::kDelete)},
       {X(71), X(79), X(73), X(81), X(82), X(83)}},
      {"backspace key, DEL and BS", {Key(K::kBackspace), C(0x7F), C(0x08)}, {"\b", "\b", "\b"}},
      {"enter key, CR and LF", {Key(K::kEnter), C('\r'), C('\n')}, {"\r", "\r", "\r"}},
      {"tab and ctrl+c are characters", {C('\t'), C(3)}, {"\t", "\x03"}},
      {"ctrl+@ is extended", {C(0)}, {X(3)}},
      {"code page 437 letters", {C(U'é'), C(U'░'), C(U'\u00A0')}, {"\x82", "\xB0", "\xFF"}},
      {"characters outside the code page", {C(U'€'), C(U'←'), C(0x85)}, {}},
      {"unknown key", {Key(K::kOther)}, {}},
      {"lone escape", {C(27), kPause}, {"\x1b"}},
      {"escape after a letter", {C('a'), C(27), kPause}, {"a", "\x1b"}},
      {"alt+x", {C(27), C('x'), kPause}, {}},
      {"alt+x then y", {C(27), C('x'), C('y'), kPause}, {"y"}},
      {"escape escape", {C(27), C(27), kPause}, {}},
      {"escape, pause, escape", {C(27), kPause, C(27), kPause}, {"\x1b", "\x1b"}},
      {"escape then a decoded key", {C(27), Key(K::kF1), kPause}, {}},
      {"escape then an unknown key", {C(27), Key(K::kOther), C('a')}, {"a"}},
      {"escape held until the pause", {C(27)}, {}},
      // Sequences the terminal library did not decode: read whole, never typed.
      {"F1-F4 as ESC O P to S", {C(27), C('O'), C('P'), C(27), C('O'), C('S')}, {X(59), X(62)}},
      {"F1 and F12 as ESC [ n ~",
       {C(27), C('['), C('1'), C('1'), C('~'), C(27), C('['), C('2'), C('4'), C('~')},
       {X(59), X(134)}},
      {"F1 and F5 of the Linux console",
       {C(27), C('['), C('['), C('A'), C(27), C('['), C('['), C('E')},
       {X(59), X(63)}},
      {"cursor and editing keys",
       {C(27), C('O'), C('A'), C(27), C('['), C('D'), C(27), C('['), C('1'), C('~'), C(27), C('['),
        C('3'), C('~')},
       {X(72), X(75), X(71), X(83)}},
      {"unknown and modified sequences dropped whole",
       {C(27), C('['), C('9'), C('9'), C('~'), C(27), C('['), C('1'), C(';'), C('5'), C('P'), C(27),
        C('O'), C('z'), C('a')},
       {"a"}},
      {"over-long parameters match nothing",
       {C(27), C('['), C('1'), C('1'), C('1'), C('1'), C('1'), C('1'), C('1'), C('1'), C('1'),
        C('~')},
       {}},
      {"sequence cut short by the pause", {C(27), C('['), C('1'), kPause, C('x')}, {"x"}},
      {"sequence cut short by a key", {C(27), C('['), Key(K::kF2)}, {X(60)}},
      {"escape inside a sequence starts afresh", {C(27), C('['), C(27), kPause}, {"\x1b"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    for (const Step& step : c.input) {
      if (step.pause) {
        decoder.Timeout();
      } else {
        decoder.Add(step.event);
      }
    }
    std::vector<std::string> keys;
    while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(decoder.TakeKey(), "");
  }
}

}  // namespace
}  // namespace platform
