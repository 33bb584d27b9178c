/*
 * Feeds terminal input into a KeyDecoder and compares the keys that come out with the PC key
 * strings expected. Events go in through Add; Timeout, or Idle with a moment, says that nothing
 * more is waiting, which is what settles an Escape that might begin a sequence. HasKey and TakeKey
 * then drain the finished keys in order. The first two tables work without a clock, the third
 * places the input in time, and the last tests cover the decoder's deadline and the parsing of the
 * delay setting.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using K = TerminalKey;
using keys::kNoPcKey;

// One step of input: an event, or a pause in which nothing more was waiting.
struct Step {
  // When this is set, the loops call Timeout and ignore the event.
  bool pause = false;
  TerminalEvent event{};
};
Step C(char32_t c) {
  return {false, TerminalEvent::Character(c)};
}
Step Key(TerminalKey k, std::uint8_t modifiers = 0) {
  return {false, TerminalEvent::Key(k, modifiers)};
}
// The characters of a string, one event each.
std::vector<Step> S(std::string_view text) {
  std::vector<Step> steps;
  // The cast keeps bytes from 0x80 up in the range 128 to 255; a negative char would widen to a
  // huge char32_t.
  for (char c : text) steps.push_back(C(static_cast<unsigned char>(c)));
  return steps;
}
// Lets a row join the characters of a string to decoded keys, which S alone cannot express.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const Step kPause{true, {}};

std::string X(int scan_code) {
  // The braces matter: they build a two-byte string, a zero byte and then the code. With
  // parentheses the same arguments would mean zero copies of a character, an empty string. Codes
  // above 127, such as 133, keep their byte value through the cast.
  return std::string{'\0', static_cast<char>(scan_code)};
}

// One row: the steps go in from first to last, and the keys must come out in exactly this order,
// with none extra.
struct Case {
  const char* name;
  std::vector<Step> input;
  std::vector<std::string> keys;
};

TEST(KeyDecoder, Table) {
  // Escape is ambiguous until something follows it. ESC and x give the single key X(45); ESC and a
  // pause give Escape; ESC with neither gives nothing yet. Once a sequence has a parameter, a
  // pause drops it whole: ESC [ 1, pause, x yields just "x". A decoded key also ends a sequence,
  // and is itself kept. An unknown key still yields kNoPcKey, while kNone yields no key at all.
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
      {"enter key and CR; LF is Ctrl+J", {Key(K::kEnter), C('\r'), C('\n')}, {"\r", "\r", "\n"}},
      {"tab and ctrl+c are characters", {C('\t'), C(3)}, {"\t", "\x03"}},
      {"ctrl+@ is extended", {C(0)}, {X(3)}},
      {"code page 437 letters", {C(U'é'), C(U'░'), C(U'\u00A0')}, {"\x82", "\xB0", "\xFF"}},
      {"characters outside the code page",
       {C(U'€'), C(U'←'), C(0x85)},
       {kNoPcKey, kNoPcKey, kNoPcKey}},
      {"unknown key is a key of no code", {Key(K::kOther)}, {kNoPcKey}},
      {"what is no key", {Key(K::kNone)}, {}},
      {"lone escape", {C(27), kPause}, {"\x1b"}},
      {"escape after a letter", {C('a'), C(27), kPause}, {"a", "\x1b"}},
      {"alt+x", {C(27), C('x'), kPause}, {X(45)}},
      {"alt+x then y", {C(27), C('x'), C('y'), kPause}, {X(45), "y"}},
      {"escape escape is alt+escape", {C(27), C(27), kPause}, {X(1)}},
      {"escape, pause, escape", {C(27), kPause, C(27), kPause}, {"\x1b", "\x1b"}},
      {"escape then a decoded key", {C(27), Key(K::kF1), kPause}, {X(104)}},
      {"escape then an unknown key", {C(27), Key(K::kOther), C('a')}, {kNoPcKey, "a"}},
      {"escape held until the pause", {C(27)}, {}},
      // Sequences: read whole, never typed.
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
      {"the keypad in application mode types what it types in numeric mode",
       S("\x1bOq\x1bOy\x1bOM\x1bOj\x1bOn\x1b\x1bOM"),
       {"1", "9", "\r", "*", ".", X(28)}},
      {"unknown sequences dropped whole",
       S("\x1b[99~\x1bOz\x1b[I\x1b[12;5R\x1b[1;0P\x1b[1;17A\x1b[2;3;4~a"),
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
    // A fresh decoder for each row, since some rows end with an Escape or a sequence still held,
    // which would otherwise swallow the start of the next.
    KeyDecoder decoder;
    for (const Step& step : c.input) {
      if (step.pause) {
        decoder.Timeout();
      } else {
        decoder.Add(step.event);
      }
    }
    // Keys are taken only after all the input is in, so the decoder has to queue them: "letters in
    // one burst" leaves three waiting.
    std::vector<std::string> keys;
    while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
    EXPECT_EQ(keys, c.keys);
    // With the queue drained, TakeKey returns an empty string. A key of no code is different:
    // HasKey reports it, and it is taken as kNoPcKey.
    EXPECT_EQ(decoder.TakeKey(), "");
  }
}

TEST(KeyDecoder, ModifiedKeysHaveTheirPcCodes) {
  // In a sequence the modifier parameter is one more than its bits: 2 is shift, 3 alt, 5 ctrl, 6
  // ctrl with shift. So ESC [1;6S is F4 with both, and as ctrl outranks shift it gives X(97). An
  // X10 report takes the three bytes after ESC [ M whatever they are; the second one here ends in
  // 0x1b, which must not turn the following F1 into alt+F1. The alt+digits literal is split
  // because a hex escape runs on through any hex digits: "\x1b1" would be read as one character.
  const Case kCases[] = {
      // Keys decoded already.
      {"shift, ctrl, alt with F1",
       {Key(K::kF1, kShift), Key(K::kF1, kCtrl), Key(K::kF1, kAlt)},
       {X(84), X(94), X(104)}},
      {"F10 to F12 modified",
       {Key(K::kF10, kShift), Key(K::kF10, kCtrl), Key(K::kF11, kShift), Key(K::kF12, kCtrl),
        Key(K::kF12, kAlt)},
       {X(93), X(103), X(135), X(138), X(140)}},
      {"alt before ctrl before shift",
       {Key(K::kF1, kCtrl | kShift), Key(K::kF1, kAlt | kCtrl), Key(K::kLeft, kAlt | kShift)},
       {X(94), X(104), X(155)}},
      {"cursor and editing keys with ctrl",
       {Key(K::kUp, kCtrl), Key(K::kDown, kCtrl), Key(K::kLeft, kCtrl), Key(K::kRight, kCtrl),
        Key(K::kHome, kCtrl), Key(K::kEnd, kCtrl), Key(K::kPageUp, kCtrl), Key(K::kPageDown, kCtrl),
        Key(K::kInsert, kCtrl), Key(K::kDelete, kCtrl)},
       {X(141), X(145), X(115), X(116), X(119), X(117), X(132), X(118), X(146), X(147)}},
      {"cursor keys with alt and shift",
       {Key(K::kUp, kAlt), Key(K::kDelete, kAlt), Key(K::kUp, kShift), Key(K::kEnd, kShift)},
       {X(152), X(163), X(72), X(79)}},
      {"tab, backspace, enter and escape with modifiers",
       {Key(K::kBackTab), Key(K::kBackTab, kCtrl), Key(K::kBackspace, kAlt), Key(K::kEnter, kAlt),
        Key(K::kEscape, kAlt), Key(K::kEscape)},
       {X(15), X(148), X(14), X(28), X(1), "\x1b"}},
      // As xterm, tmux and their kin send them.
      {"modified function keys",
       S("\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;6S\x1b[15;2~\x1b[24;5~\x1b[21;3~"),
       {X(84), X(94), X(104), X(97), X(88), X(138), X(113)}},
      {"modified cursor and editing keys",
       S("\x1b[1;5A\x1b[1;3D\x1b[1;2B\x1b[3;5~\x1b[5;3~\x1b[1;9A\x1b[Z"),
       {X(141), X(155), X(80), X(147), X(153), X(152), X(15)}},
      {"alt+letters, either case",
       {C(27), C('a'), C(27), C('A'), C(27), C('q'), C(27), C('m'), C(27), C('z'), C(27), C('l')},
       {X(30), X(30), X(16), X(50), X(44), X(38)}},
      {"alt+digits and punctuation",
       S("\x1b"
         "1\x1b"
         "0\x1b=\x1b!\x1b;\x1b/\x1b?"),
       {X(120), X(129), X(131), X(120), X(39), X(53), X(53)}},
      {"alt with control characters",
       {C(27), C(1), C(27), C('\r'), C(27), C(0x7F), C(27), C('\t')},
       {X(30), X(28), X(14), X(165)}},
      {"alt with what has no code", {C(27), C(' '), C(27), C(U'é')}, {kNoPcKey, kNoPcKey}},
      {"escape before a sequence is alt", S("\x1b\x1b[11~\x1b\x1bOA"), {X(104), X(152)}},
      {"alt+[ and alt+O alone", {C(27), C('['), kPause, C(27), C('O'), kPause}, {X(26), X(24)}},
      // Mouse reports: swallowed whole, with whatever bytes they carry.
      {"X10 mouse reports",
       S("\x1b[M !!\x1b[M#\x7f\x1b") + std::vector<Step>{Key(K::kF1), C('a')},
       {X(59), "a"}},
      {"SGR mouse reports", S("\x1b[<0;12;5M\x1b[<0;12;5m\x1b[<64;200;100Mb"), {"b"}},
      {"a mouse report cut short by the pause",
       {C(27), C('['), C('M'), C(' '), kPause, C('c')},
       {"c"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built with the default delay, which plays no part here, as Timeout settles what is held
    // without a clock.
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
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// On time: events at their moments (ms) and looks at moments when nothing more waited.
struct Timed {
  // Moments within a row must not go backwards, as they are handed to the decoder in the order
  // written.
  int at_ms;
  std::string_view text;  // its characters, one event each; empty: nothing more waited
};

// A row whose result depends on when input arrives. The delay is how long a lone Escape is held
// before it counts as the Escape key.
struct TimedCase {
  const char* name;
  int delay_ms;
  std::vector<Timed> input;
  std::vector<std::string> keys;
};

TEST(KeyDecoder, SequencesCutByASlowLink) {
  const std::string esc = "\x1b";
  // Idle at 24 ms leaves an Escape from 0 ms held; at 25 ms it becomes a key. A report whose tail
  // comes later is still recognised: Escape is delivered at 30 ms, and "[M !!" at 35 ms is
  // dropped, not typed. Text that proves to be no report is released in order, so "[12x" comes out
  // as four keys. A lone "[" at 40 ms gets a delay of its own and is typed at 65 ms. Unlike
  // Timeout, Idle keeps an unfinished sequence past the delay: "\x1b[<0;" at 0 ms is completed at
  // 40 ms.
  const TimedCase kCases[] = {
      {"escape waits for its delay", 25, {{0, "\x1b"}, {24, ""}}, {}},
      {"then it is the Escape key", 25, {{0, "\x1b"}, {24, ""}, {25, ""}}, {esc}},
      {"alt+x at once", 25, {{0, "\x1bx"}}, {X(45)}},
      {"mouse report split by 10 ms", 25, {{0, "\x1b"}, {5, ""}, {10, "[M !!"}, {60, ""}}, {}},
      {"split by 30 ms, ESCDELAY 100", 100, {{0, "\x1b"}, {30, ""}, {30, "[M !!"}}, {}},
      {"split by 30 ms: Escape, the report dropped",
       25,
       {{0, "\x1b"}, {30, ""}, {35, "[M !!"}, {40, ""}, {60, "a"}},
       {esc, "a"}},
      {"SGR mouse report cut after its parameters",
       25,
       {{0, "\x1b[<0;"}, {30, ""}, {40, "1;1M"}, {70, ""}, {80, "a"}},
       {"a"}},
      {"SGR mouse report after Escape", 25, {{0, "\x1b"}, {30, ""}, {50, "[<0;1;1M"}}, {esc}},
      {"focus after Escape", 25, {{0, "\x1b"}, {30, ""}, {40, "[O"}, {41, "a"}}, {esc, "a"}},
      {"cursor position report after Escape",
       25,
       {{0, "\x1b"}, {30, ""}, {40, "[12;5R"}, {80, ""}},
       {esc}},
      {"reply to a query after Escape", 25, {{0, "\x1b"}, {30, ""}, {40, "[?62;22c"}}, {esc}},
      {"'[' and text after Escape are typed",
       25,
       {{0, "\x1b"}, {30, ""}, {40, "[x"}, {41, "[12x"}},
       {esc, "[", "x", "[", "1", "2", "x"}},
      {"'[' alone after Escape is typed after the delay",
       25,
       {{0, "\x1b"}, {30, ""}, {40, "["}, {64, ""}, {65, ""}},
       {esc, "["}},
      {"a report later than its window is text",
       25,
       {{0, "\x1b"}, {30, ""}, {1100, ""}, {1200, "[I"}},
       {esc, "[", "I"}},
      {"mouse report with no bytes after it",
       25,
       {{0, "\x1b[M"}, {30, ""}, {1100, ""}, {1200, "ab"}},
       {"a", "b"}},
  };
  for (const TimedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder(std::chrono::milliseconds(c.delay_ms));
    for (const Timed& step : c.input) {
      const TimePoint at = std::chrono::milliseconds(step.at_ms);
      for (char ch : step.text) {
        // All characters of a step share one moment, as if they had arrived in a single read.
        decoder.Add(TerminalEvent::Character(static_cast<unsigned char>(ch)), at);
      }
      // Called after every step, with or without text, so an Escape just added must survive an
      // Idle at its own moment.
      decoder.Idle(at);
    }
    std::vector<std::string> keys;
    while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
    EXPECT_EQ(keys, c.keys);
  }
}

// Each check builds on the state left by the calls before it, so their order matters. kNever means
// that there is nothing to wait for.
TEST(KeyDecoder, DeadlineIsWhenIdleHasSomethingToResolve) {
  using std::chrono::milliseconds;
  KeyDecoder decoder(milliseconds(25));
  EXPECT_EQ(decoder.Deadline(), kNever);
  decoder.Add(TerminalEvent::Character(27), milliseconds(100));
  // The Escape came at 100 ms and the delay is 25 ms, so it is due at 125 ms, the moment passed to
  // Idle next.
  EXPECT_EQ(decoder.Deadline(), milliseconds(125));
  decoder.Idle(milliseconds(125));
  EXPECT_EQ(decoder.TakeKey(), "\x1b");
  EXPECT_EQ(decoder.Deadline(), kNever) << "an Escape taken: nothing waits";
  decoder.Add(TerminalEvent::Character('['), milliseconds(130));
  // After a delivered Escape, "[" may be typed text or the start of a late report, so it is held
  // for one delay: 130 + 25 = 155.
  EXPECT_EQ(decoder.Deadline(), milliseconds(155));
  decoder.Add(TerminalEvent::Character('M'), milliseconds(131));
  // The M makes it a mouse report, so the short delay gives way to the longer window. That runs
  // 1000 ms from the 125 ms at which Escape was settled, not from the M at 131 ms.
  EXPECT_EQ(decoder.Deadline(), milliseconds(1125)) << "the rest of a late report";
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Only a whole number from 0 to 60000 is accepted. A negative one, one with trailing text as in
// "10ms", or one past the limit falls back to 25 ms and is not clamped: 60001 gives 25, not 60000.
// Zero is a valid delay, distinct from an unset variable, which arrives as a null pointer.
TEST(EscapeDelayOf, MillisecondsOfEscdelayOrTheDefault) {
  using std::chrono::milliseconds;
  const std::pair<const char*, Duration> kCases[] = {
      {nullptr, milliseconds(25)},     {"", milliseconds(25)},      {"100", milliseconds(100)},
      {"0", milliseconds(0)},          {"-5", milliseconds(25)},    {"10ms", milliseconds(25)},
      {"60000", milliseconds(60'000)}, {"60001", milliseconds(25)},
  };
  for (const auto& [text, delay] : kCases) {
    EXPECT_EQ(EscapeDelayOf(text), delay) << (text ? text : "unset");
  }
}

}  // namespace
}  // namespace platform
