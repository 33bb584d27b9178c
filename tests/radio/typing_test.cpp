// The transmit window: echo, wrap, the bottom-row scroll, backspace, and taking
// the message on ENTER or the 128th character.

#include <gtest/gtest.h>

#include "radio/radio.h"
#include "support/fake_platform.h"

namespace {

struct Typed {
  int row, col, count;
  int queued;
  std::string first_frame_text;
};

// Types `keys` one by one straight into the typing step, after the transmit
// cursor was put at `row`, `col` with `counted` characters already counted.
Typed Type(fake::Rig& rig, const std::string& keys, int row = 1, int col = 1, int counted = 0) {
  auto& s = rig.station.state;
  s.TxRow = row;
  s.TxCol = col;
  for (int i = 1; i <= counted; ++i) s.TxChars[static_cast<std::size_t>(i)] = "p";
  s.TxCharCount = counted;
  for (char k : keys) {
    s.Key = std::string(1, k);
    radio::HandleTypedKey(rig.station);
  }
  return {s.TxRow, s.TxCol, s.TxCharCount, s.QueueCount,
          s.QueueCount > 0 ? s.MsgQueue[1].substr(6) : std::string{}};
}

// Transmit window row (1 to 10) without trailing blanks.
std::string TxRowText(const fake::Rig& rig, int row) {
  return rig.RowTrimmed(row + 14);
}

TEST(Typing, Cases) {
  const std::string a80(80, 'a');
  struct Case {
    const char* name;
    std::string keys;
    int row, col, counted;
    int want_row, want_col, want_count, want_queued;
    std::vector<std::pair<int, std::string>> rows;
  } cases[] = {
      {"80 chars fill row 1", a80, 1, 1, 0, 2, 1, 80, 0, {{1, a80}, {2, ""}}},
      {"81st goes to row 2", a80 + "b", 1, 1, 0, 2, 2, 81, 0, {{2, "b"}}},
      // Row 10 filled: the window scrolls at once; the cursor starts the empty last row.
      {"bottom row scrolls at once",
       "xy" + std::string(78, 'c'),
       10,
       1,
       0,
       10,
       1,
       80,
       0,
       {{9, "xy" + std::string(78, 'c')}, {10, ""}}},
      {"128th takes the message",
       std::string(128, 'm'),
       1,
       1,
       0,
       3,
       1,
       0,
       1,
       {{1, std::string(80, 'm')}, {2, std::string(48, 'm')}}},
      {"enter with nothing typed", "\r", 1, 1, 0, 2, 1, 0, 1, {}},
      {"backspace after 80", a80 + "\x08", 1, 1, 0, 1, 80, 79, 0, {{1, std::string(79, 'a')}}},
      {"backspace mid row", "abc\x08", 1, 1, 0, 1, 3, 2, 0, {{1, "ab"}}},
      {"backspace at 1,1 with nothing", "\x08", 1, 1, 0, 1, 1, 0, 0, {}},
      // After Beacon mode: characters counted but the cursor at 1,1.
      {"backspace at 1,1 with chars counted", "\x08", 1, 1, 5, 1, 80, 4, 0, {}},
      {"tab is one glyph", "\t\t", 1, 1, 0, 1, 3, 2, 0, {{1, "\t\t"}}},
  };
  for (const auto& c : cases) {
    fake::Rig rig;
    rig.Start();
    const Typed t = Type(rig, c.keys, c.row, c.col, c.counted);
    EXPECT_EQ(t.row, c.want_row) << c.name;
    EXPECT_EQ(t.col, c.want_col) << c.name;
    EXPECT_EQ(t.count, c.want_count) << c.name;
    EXPECT_EQ(t.queued, c.want_queued) << c.name;
    for (const auto& [row, text] : c.rows) EXPECT_EQ(TxRowText(rig, row), text) << c.name;
  }
}

TEST(Typing, TakenMessageCarriesTheCharactersInOrder) {
  fake::Rig rig;
  rig.Start();
  const Typed t = Type(rig, "helo\x08lo there\r");
  EXPECT_EQ(t.first_frame_text, "hello there");
  EXPECT_EQ(rig.station.state.TxLine, "");
  // The echo is grey on black in the transmit window.
  EXPECT_EQ(platform::CellAttr(rig.station.video.At(15, 1)), 0x07);
}

// A line waits for a clear channel; what is typed meanwhile is handled once it
// has gone, in order, and Escape still ends the program at once.
TEST(Typing, KeysDuringTheWaitForAClearChannelAreKept) {
  using namespace std::chrono_literals;
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "with Escape" : "without Escape");
    fake::Rig rig("/1", /*ignore_dsr=*/false);
    rig.Start();
    // DSR comes on only at 1 s.
    rig.world.port.dsr = [](platform::TimePoint t) { return t >= 1s; };
    rig.world.KeyAt(0ms, fake::F(4));
    rig.world.TypeAt(10ms, "go\r");
    rig.world.TypeAt(500ms, "kept");
    if (escape) rig.world.TypeAt(600ms, "\x1b");
    const bool ended = rig.RunUntil(3s);
    EXPECT_EQ(ended, escape);
    if (escape) {
      EXPECT_EQ(rig.world.port.Writes().size(), 0u);
      continue;
    }
    ASSERT_EQ(rig.world.port.Writes().size(), 1u);
    EXPECT_EQ(rig.world.port.Writes()[0], "go\r");
    EXPECT_GE(rig.world.port.WriteTimes()[0], 1s);
    EXPECT_EQ(rig.station.state.TxCharCount, 4);
    EXPECT_EQ(rig.station.state.TxChars[1] + rig.station.state.TxChars[2] +
                  rig.station.state.TxChars[3] + rig.station.state.TxChars[4],
              "kept");
  }
}

}  // namespace
