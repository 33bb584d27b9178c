/*
 * Checks the text and the painting of the 80-column status line on screen row 1. A short string of
 * flag letters is turned into a program state, which goes to receive::StatusLineText for the text
 * or to receive::ShowStatusLine for the painted row. The text tests compare whole lines, so the
 * priority of the flags and the column of each part are checked together. The painting test takes
 * its expected text from StatusLineText, so it relies on the text tests for the wording and itself
 * checks colour, the other rows and the cursor.
 */
#include <gtest/gtest.h>

#include <string>

#include "receive/receive.h"
#include "screen/screen.h"
#include "support/fake_platform.h"

namespace {

// Both labels are 11 characters long, so changing the mode moves nothing else on the line.
constexpr const char* kFilter = "   (Filter)";
constexpr const char* kNoFilter = "(No Filter)";
const std::string kAttempt2 = ", Attempt # 2 OF 5";

std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// The flags that are 1: B BeaconOn, S AckState, P AckPending, T TxState.
struct Flags {
  // Not explicit, so that a table row can write just {"S"}; the defaults then give message 1, no
  // attempt text and the filtered label.
  Flags(std::string flags_on, int msg_number = 1, std::string attempt_text = "",
        std::string mode_label = kFilter)
      : ones(std::move(flags_on)),
        MsgNumber(msg_number),
        AttemptText(std::move(attempt_text)),
        ModeLabel(std::move(mode_label)) {}
  std::string ones;
  int MsgNumber;
  std::string AttemptText;
  std::string ModeLabel;
};

// Fields not named here keep the defaults of ProgramState, so a test that needs another one, such
// as HelpShown, must set it after this call.
control::ProgramState StateWith(const Flags& f) {
  control::ProgramState s;
  auto one = [&](char flag) { return f.ones.find(flag) != std::string::npos ? 1 : 0; };
  s.BeaconOn = one('B');
  s.AckState = one('S');
  s.AckPending = one('P');
  s.TxState = one('T');
  s.MsgNumber = f.MsgNumber;
  s.AttemptText = f.AttemptText;
  s.ModeLabel = f.ModeLabel;
  return s;
}

// The left part and its blanks fill 68 columns, the label takes 69-79 and a blank ends the line.
// For message 1 that is 25 + 43 + 11 + 1 = 80. An attempt text is 18 characters and takes its room
// from the blanks, 18 + 25 = 43, so the label stays put. Each further digit of the number pushes
// the label right by one, and what passes column 80 is cut.
TEST(StatusLineText, RulesPriorityAndLayout) {
  const std::string beacon = " Transmit beacon on!  Any key to exit ...";
  const struct {
    const char* name;
    Flags flags;
    std::string line;  // all 80 columns
  } cases[] = {
      {"idle: receiving", {""}, " Receiving " + Blanks(57) + kFilter + " "},
      {"receiving, Unfiltered label",
       {"", 1, "", kNoFilter},
       " Receiving " + Blanks(57) + kNoFilter + " "},
      {"beacon wins over every other flag", {"BSPT", 1, kAttempt2}, beacon + Blanks(39)},
      {"acknowledging", {"S"}, " Acknowledging" + Blanks(54) + kFilter + " "},
      {"AckState wins over TxState", {"ST"}, " Acknowledging" + Blanks(54) + kFilter + " "},
      {"AckState wins over AckPending", {"SP"}, " Acknowledging" + Blanks(54) + kFilter + " "},
      {"waiting for the acknowledgement",
       {"P"},
       " Waiting for ack ..." + Blanks(48) + kFilter + " "},
      {"AckPending while TxState 1 shows transmitting",
       {"PT"},
       " Transmitting Message  1 " + Blanks(43) + kFilter + " "},
      {"transmitting message 3",
       {"T", 3},
       " Transmitting Message  3 " + Blanks(43) + kFilter + " "},
      {"second attempt of message 1",
       {"T", 1, kAttempt2},
       " Transmitting Message  1 " + kAttempt2 + Blanks(25) + kFilter + " "},
      {"retry with AckPending still 1",
       {"PT", 4, ", Attempt # 5 OF 5"},
       " Transmitting Message  4 , Attempt # 5 OF 5" + Blanks(25) + kFilter + " "},
      {"two digits move the label to columns 70-80",
       {"T", 12},
       " Transmitting Message  12 " + Blanks(43) + kFilter},
      {"message 100 loses the label's last character",
       {"T", 100, "", kNoFilter},
       " Transmitting Message  100 " + Blanks(43) + "(No Filter"},
      {"message 1000 loses two",
       {"T", 1000},
       " Transmitting Message  1000 " + Blanks(43) + "   (Filte"},
      {"retry of message 100 is cut at 80 too",
       {"T", 100, kAttempt2},
       " Transmitting Message  100 " + kAttempt2 + Blanks(25) + "   (Filter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards the table itself: a row with miscounted blanks stops here and is not mistaken for a
    // wrong status line.
    ASSERT_EQ(c.line.size(), 80u) << "bad test row";
    EXPECT_EQ("[" + receive::StatusLineText(StateWith(c.flags)) + "]", "[" + c.line + "]");
  }
}

TEST(StatusLineText, ColumnsOfTheLabelAndTheAttemptText) {
  auto line_for = [](Flags f) { return receive::StatusLineText(StateWith(f)); };
  // Columns are 1-based: substr(column - 1, length).
  EXPECT_EQ(line_for({"T", 7}).substr(68, 11), kFilter);
  // The number has a blank in front, so a single digit stands in column 24 and its blank in column
  // 23.
  EXPECT_EQ(line_for({"T", 7}).substr(22, 2), " 7");
  EXPECT_EQ(line_for({"T", 42}).substr(69, 11), kFilter);
  const std::string retry = line_for({"T", 1, kAttempt2});
  EXPECT_EQ(retry.substr(24, 1), " ");
  EXPECT_EQ(retry.substr(25, 18), kAttempt2);
  EXPECT_EQ(retry.substr(43, 25), Blanks(25));
  EXPECT_EQ(retry.substr(68, 12), std::string(kFilter) + " ");
}

TEST(ShowStatusLine, PaintsRowOneOnlyAndNothingWhileHelpIsShown) {
  const struct {
    const char* name;
    int beacon_on;
    int help_shown;
    int attribute;  // -1: row 1 left as it was
  } cases[] = {
      {"normal", 0, 0, 0x70},
      {"beacon blinks", 1, 0, 0xF0},
      {"help shown", 0, 1, -1},
      {"help shown, beacon on", 1, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Rig rig;
    auto& station = rig.station;
    // A letter and a colour that the status line does not use, so any cell that is painted or left
    // alone by mistake shows.
    for (int i = 0; i < platform::kScreenCells; ++i)
      station.video[i] = platform::MakeCell('Q', 0x4E);
    // Replaces the whole state, so HelpShown has to be set after it.
    station.state = StateWith({c.beacon_on == 1 ? "B" : ""});
    station.state.HelpShown = c.help_shown;
    station.console.SetWindow(screen::kTransmitWindow);
    station.console.Locate(4, 33);
    // A copy of the cells, not a reference, or the comparison below would compare the screen with
    // itself.
    const auto before = station.video.cells();

    receive::ShowStatusLine(station);

    const std::string want =
        c.attribute < 0 ? std::string(80, 'Q') : receive::StatusLineText(station.state);
    EXPECT_EQ(rig.Row(1), want);
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(platform::CellAttr(station.video.At(1, col)), c.attribute < 0 ? 0x4E : c.attribute)
          << "column " << col;
    }
    // Cells 0-79 are row 1, so the rest of the screen starts at index 80.
    for (int i = 80; i < platform::kScreenCells; ++i)
      ASSERT_EQ(station.video[i], before[static_cast<std::size_t>(i)]);
    EXPECT_EQ(station.console.window(), screen::kTransmitWindow);
    EXPECT_EQ(station.console.CursorRow(), 4);
    EXPECT_EQ(station.console.CursorColumn(), 33);
  }
}

}  // namespace
