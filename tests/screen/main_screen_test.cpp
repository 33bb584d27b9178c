/*
 * Compares the whole 80 by 25 screen with pictures built cell by cell, character and colour
 * attribute alike, for the main screen and the help page. The expected picture is painted row by
 * row, then checked against the video memory of a station that runs on fake devices and virtual
 * time. The main screen tests look at video memory directly after startup or a redraw. The help
 * test also needs what was shown in between, so its rig puts in a presenter that records frames
 * while HelpShown is 1. The state has to be linked to that recorder before any frame is kept.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "support/fake_platform.h"

namespace {

using platform::Cell;
using platform::CellAttr;
using platform::CellChar;
using platform::MakeCell;
using Picture = std::array<Cell, platform::kScreenCells>;

// Rows and columns count from 1. The text is padded with blanks to column 80, so the attribute
// covers the full row, and text past column 80 is cut off.
void PaintRow(Picture& picture, int row, std::string_view text, std::uint8_t attribute) {
  for (int c = 1; c <= 80; ++c) {
    const std::uint8_t ch = c <= static_cast<int>(text.size())
                                ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(c - 1)])
                                : ' ';
    // Row 14, column 10 lands at index 13 * 80 + 9 = 1049.
    picture[static_cast<std::size_t>((row - 1) * 80 + c - 1)] = MakeCell(ch, attribute);
  }
}

// Names the first few cells that differ, instead of printing 2000 of them.
::testing::AssertionResult SamePicture(const Picture& got, const Picture& want) {
  std::string diff;
  int count = 0;
  for (int i = 0; i < platform::kScreenCells; ++i) {
    if (got[static_cast<std::size_t>(i)] == want[static_cast<std::size_t>(i)]) continue;
    // Counting goes on after the eighth difference, so the failure still gives the true total
    // while the list stays short.
    if (++count <= 8) {
      char line[96];
      // Turns the index back into screen positions from 1: cell 1049 is row 14, column 10.
      std::snprintf(line, sizeof line, "\n  row %d col %d: got %02X/%02X, want %02X/%02X",
                    i / 80 + 1, i % 80 + 1, CellChar(got[static_cast<std::size_t>(i)]),
                    CellAttr(got[static_cast<std::size_t>(i)]),
                    CellChar(want[static_cast<std::size_t>(i)]),
                    CellAttr(want[static_cast<std::size_t>(i)]));
      diff += line;
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " cells differ:" << diff;
}

std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// The main screen right after startup. The maker's notice (columns 53-79 of the
// key legend) is ours to word, so it is taken from the screen and checked apart.
Picture ExpectedMainScreen(const platform::VideoMemory& video) {
  std::string notice;
  // Characters copied from the screen under test always match in the comparison, so there only the
  // attribute is really checked.
  for (int c = 53; c <= 79; ++c) notice += static_cast<char>(CellChar(video.At(25, c)));
  Picture p{};
  // 11 + 57 + 11 characters end at column 79; PaintRow adds the blank in column 80.
  PaintRow(p, 1, " Receiving " + Blanks(57) + "   (Filter)", 0x70);
  for (int r = 2; r <= 13; ++r) PaintRow(p, r, "", 0x14);
  PaintRow(p, 14, " Receive \x1e" + Blanks(58) + " Transmit \x1f", 0x70);
  for (int r = 15; r <= 24; ++r) PaintRow(p, r, "", 0x07);
  // The key texts take 47 columns and the blanks 5, which puts the notice at column 53.
  PaintRow(p, 25, " F1 - HELP   F2 - CLR   F3 - BEACON   F4 - MODE" + Blanks(5) + notice, 0x70);
  return p;
}

TEST(MainScreen, StartupPaintsEveryCell) {
  fake::Rig rig;
  auto& video = rig.station.video;
  // A pattern the main screen does not use: any cell that startup leaves unpainted keeps it and
  // shows up as a difference.
  for (int i = 0; i < platform::kScreenCells; ++i) video[i] = MakeCell('Z', 0xCE);
  ASSERT_EQ(rig.Start(), control::StartupOutcome::kRunning);

  EXPECT_TRUE(SamePicture(video.cells(), ExpectedMainScreen(video)));
  EXPECT_NE(CellChar(video.At(25, 53)), ' ') << "the notice fills columns 53-79";
  EXPECT_NE(CellChar(video.At(25, 79)), ' ') << "the notice fills columns 53-79";
  EXPECT_EQ(CellChar(video.At(14, 10)), 0x1E);
  EXPECT_EQ(CellChar(video.At(14, 79)), 0x1F);

  const auto& console = rig.station.console;
  EXPECT_EQ(console.window(), screen::kTransmitWindow);
  // Cursor positions count from the window's own top row, so row 1 here is screen row 15 below.
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.ScreenRow(), 15);
  EXPECT_TRUE(console.cursor_visible());
  EXPECT_EQ(console.attribute(), 0x07);
}

TEST(MainScreen, RedrawWithTheTransmitWindowInForceGivesTheSamePicture) {
  fake::Rig rig;
  ASSERT_EQ(rig.Start(), control::StartupOutcome::kRunning);
  auto& station = rig.station;
  const Picture at_startup = station.video.cells();

  // Both windows written in, the cursor moved, a colour that is not the window's.
  screen::ToReceiveWindow(station, screen::ReceiveCursor::kHiddenAtRxCol);
  station.console.Print(std::string(200, 'r'));
  screen::PrintAt(station.video, 1, 1, "status", 0xF0);
  // The redraw has to put the cursor back here, at row 3, column 9, although the 300 characters
  // printed below move the console's own cursor on.
  station.state.TxRow = 3;
  station.state.TxCol = 9;
  screen::ToTransmitWindow(station);
  station.console.SetColors(7, 1, 0);
  station.console.Print(std::string(300, 't'));
  station.console.SetCursorVisible(false);

  screen::DrawMainScreen(station);

  EXPECT_TRUE(SamePicture(station.video.cells(), at_startup));
  EXPECT_EQ(station.console.window(), screen::kTransmitWindow);
  EXPECT_EQ(station.console.CursorRow(), 3);
  EXPECT_EQ(station.console.CursorColumn(), 9);
  EXPECT_TRUE(station.console.cursor_visible());
  EXPECT_EQ(station.console.attribute(), 0x07);
}

// The help page as it must stand on screen. Rows 20-23 (note 4) are ours to word.
Picture ExpectedHelpScreen() {
  const std::string fixed[] = {
      "",
      Blanks(30) + "- FUNCTION KEYS -",
      "",
      "  F1  -  Displays this help screen.",
      "  F2  -  Clears all data from both the transmit and receive windows.",
      "  F3  -  Enables Beacon mode.  The beacon transmits a test message every two",
      "         seconds for system verification and troubleshooting.",
      "  F4  -  Selects either Filtered or Unfiltered mode.  Filtered mode sends",
      "         routing codes and error detection information in addition to the",
      "         message.  It also performs handshaking with the receive station to",
      "         insure error free transmission.  Unfiltered mode sends and receives",
      "         only what you enter at the keyboard.  No routing or error checking",
      "         is performed.",
      Blanks(33) + "- Notes -",
      "",
      "  1)  -  Messages are transmitted when the message length reaches 128",
      "         characters or when you press the ENTER key.",
      "  2)  -  The program does not receive while the transmit beacon is on.",
      "  3)  -  This program is intended only to test the operation of the KM-450.",
  };
  Picture p{};
  // Cells that no text reaches keep 0x14. Blanks inside a text, leading ones included, get 0x17;
  // both look the same on screen but differ in the comparison.
  for (int r = 1; r <= 25; ++r) PaintRow(p, r, "", 0x14);
  auto paint_text = [&](int row, const std::string& text) {
    for (std::size_t c = 0; c < text.size(); ++c) {
      p[(static_cast<std::size_t>(row) - 1) * 80 + c] =
          MakeCell(static_cast<std::uint8_t>(text[c]), 0x17);
    }
  };
  for (int r = 1; r <= 19; ++r) paint_text(r, fixed[r - 1]);
  // Taken from the page itself, so for these rows the test checks place and colour, not wording.
  for (int r = 20; r <= 23; ++r) paint_text(r, screen::HelpPage()[static_cast<std::size_t>(r - 1)]);
  paint_text(24, Blanks(60) + "Press any key ...");
  return p;
}

TEST(HelpScreen, EveryLineIsShorterThanTheScreen) {
  // What COM1 stands for on Linux and on Windows: texts only.
  for (const char* com1 : {"/dev/ttyS0", "\\\\.\\COM1"}) {  // never opened
    const auto page = screen::HelpPage(com1);
    ASSERT_EQ(page.size(), 24u);
    for (std::size_t i = 0; i < page.size(); ++i) {
      EXPECT_LT(page[i].size(), 80u) << com1 << ", row " << i + 1;
    }
    for (std::size_t i = 19; i < 23; ++i) EXPECT_FALSE(page[i].empty()) << "note 4, row " << i + 1;
    // Index 21 is row 22, the line of note 4 that has to name the device.
    EXPECT_NE(page[21].find(com1), std::string::npos);
  }
}

// Keeps every picture presented while the help page is up.
class HelpRecorder : public platform::Presenter {
 public:
  struct Frame {
    Picture cells;
    bool cursor_visible;
  };
  void Present(const platform::VideoMemory& video, const platform::TextConsole& console) override {
    // The cells are copied because video memory changes after the call. Until state is set,
    // nothing is recorded.
    if (state && state->HelpShown == 1) frames.push_back({video.cells(), console.cursor_visible()});
  }
  const control::ProgramState* state = nullptr;
  std::vector<Frame> frames;
};

// fake::Rig with a presenter that sees the help page while it is up.
struct HelpRig {
  // The body runs after all members are built, so station is already valid here.
  HelpRig() { recorder.state = &station.state; }
  // Returns true if the program ended and false if virtual time reached `until`. A later call with
  // a later time carries on with the same station.
  bool RunUntil(fake::TimePoint until) {
    world.stop_at = until;
    try {
      control::MainLoopEntry(station);
    } catch (const fake::RunOver&) {
      return false;
    } catch (const control::ProgramEnd&) {
      return true;
    }
  }
  // Static because it runs while the rig is still being built; it may use only the two members
  // passed in, which exist by then.
  static station::Description DescriptionOf(fake::World& world, HelpRecorder& recorder) {
    station::Description description = fake::Rig::DescriptionOf(world, "/1", true);
    description.devices.presenter = &recorder;
    return description;
  }
  // The order of these members matters: assembly is built from world and recorder and holds a
  // pointer to the recorder, so both must be built before it and destroyed after it.
  fake::World world;
  HelpRecorder recorder;
  station::Assembly assembly{DescriptionOf(world, recorder)};
  control::Station& station = assembly.station();
};

TEST(HelpScreen, ShowsThePageAndPutsBackTheScreenWhateverKeyLeavesIt) {
  const Picture help = ExpectedHelpScreen();
  // Most of these keys do something on the main screen: Escape ends the program, ENTER queues a
  // message, F3 and F4 switch modes. The checks below show that none of that happens here.
  const std::string leave_keys[] = {"x",        "\r",       "\b",
                                    "\x1b",     fake::F(1), fake::F(2),
                                    fake::F(3), fake::F(4), std::string{'\0', 0x48}};
  for (const auto& key : leave_keys) {
    SCOPED_TRACE("leaving with code " + std::to_string(static_cast<unsigned char>(key.back())) +
                 (key.size() == 2 ? " (extended)" : ""));
    HelpRig rig;
    ASSERT_EQ(control::Startup(rig.station), control::StartupOutcome::kRunning);
    auto& s = rig.station.state;
    // Something in each window: typed text, and a blinking cell in the receive window.
    rig.station.video.At(6, 10) = MakeCell('R', 0x9F);
    rig.world.TypeAt(fake::Ticks(2), "hello");
    rig.world.KeyAt(fake::Ticks(10), fake::F(1));
    rig.world.KeyAt(fake::Ticks(20), key);
    // Stops between the typing at tick 2 and F1 at tick 10, so `before` holds "hello" but no help
    // page.
    ASSERT_FALSE(rig.RunUntil(fake::Ticks(5)));
    const Picture before = rig.station.video.cells();

    ASSERT_FALSE(rig.RunUntil(fake::Ticks(30))) << "the key only leaves the help page";

    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(rig.recorder.frames.empty()) << "HelpShown was never 1 while presenting";
    for (const auto& frame : rig.recorder.frames) {
      // Holds for each recorded frame, so a half-drawn page presented while HelpShown is 1 fails
      // too.
      EXPECT_TRUE(SamePicture(frame.cells, help));
      EXPECT_FALSE(frame.cursor_visible);
    }
    EXPECT_TRUE(SamePicture(rig.station.video.cells(), before));
    EXPECT_TRUE(rig.world.keyboard.keys.empty());
    EXPECT_EQ(s.HelpShown, 0);
    // Still the five characters of "hello": "x" would have made it 6, and backspace 4.
    EXPECT_EQ(s.TxCharCount, 5);
    EXPECT_EQ(s.BeaconOn, 0);
    EXPECT_EQ(s.FilterMode, 1);
    EXPECT_EQ(s.QueueCount, 0);
    EXPECT_EQ(rig.world.port.events.size(), 1u) << "nothing sent, the port never reopened";
    const auto& console = rig.station.console;
    EXPECT_EQ(console.window(), screen::kTransmitWindow);
    EXPECT_EQ(console.CursorRow(), 1);
    // Five characters typed from column 1 leave the cursor at column 6.
    EXPECT_EQ(console.CursorColumn(), 6);
    EXPECT_TRUE(console.cursor_visible());
    EXPECT_EQ(console.attribute(), 0x07);
  }
}

}  // namespace
