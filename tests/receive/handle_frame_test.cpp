// What a complete frame does: acknowledgements move the queue, good data frames
// are acknowledged and shown once, bad ones vanish.

#include <gtest/gtest.h>

#include "radio/radio.h"
#include "receive/receive.h"
#include "screen/screen.h"
#include "support/fake_platform.h"

namespace {

// Each test starts a fresh fake station, hands it raw bytes as a single chunk and runs one receive
// step, so a frame has been checked, answered and displayed by the time Receive returns. The
// outcome is read from the shared station state, the writes on the fake port and the rows of the
// fake screen. Some tests set state fields by hand to reach a case without the traffic that would
// lead there.
class HandleFrame : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(rig.Start(), control::StartupOutcome::kRunning); }

  void Receive(const std::string& bytes) {
    rig.world.ReceiveAt(rig.world.clock.now, bytes);
    receive::ReceiveFromPort(rig.station);
  }
  void ReceiveFrame(std::string_view text, int seq) {
    Receive(radio::BuildDataFrame(text, seq) + "\r");
  }
  // Counts over the whole run, so a test that sends several frames compares with an earlier count.
  int AcksSent() const {
    int n = 0;
    for (const auto& w : rig.world.port.Writes()) n += w == radio::AckMessage() + "\r";
    return n;
  }
  // Receive window row (1 to 12) without trailing blanks.
  std::string RxRow(int row) const { return rig.RowTrimmed(row + 1); }

  fake::Rig rig;
  // Must stay below rig: members are initialised in order, and this one binds to rig's state.
  control::ProgramState& s = rig.station.state;
};

TEST_F(HandleFrame, CheckBytesOnlyNeedTheRightSum) {
  const std::string text(3, '\x55');  // sum 255
  // The two check bytes are added and compared with the text sum: 0 + 255 and 128 + 127 both give
  // 255, 0 + 254 does not.
  struct Case {
    char a, b;
    bool good;
  } cases[] = {{'\x00', '\xff', true}, {'\x80', '\x7f', true}, {'\x00', '\xfe', false}};
  int seq = 10;
  for (const auto& c : cases) {
    const int before = AcksSent();
    std::string frame = radio::BuildDataFrame(text, seq++);
    frame[3] = c.a;
    frame[4] = c.b;
    s.AckPending = 1;
    Receive(frame + "\r");
    EXPECT_EQ(AcksSent() - before, c.good ? 1 : 0) << int(c.a) << "," << int(c.b);
    EXPECT_EQ(s.AckPending, 0) << "every data frame clears AckPending";
    EXPECT_TRUE(s.RxBuffer.empty());
  }
}

TEST_F(HandleFrame, RepeatIsAcknowledgedButShownOnce) {
  ReceiveFrame("first", 6);
  ReceiveFrame("abc", 7);
  ReceiveFrame("abc", 7);
  EXPECT_EQ(AcksSent(), 3);
  EXPECT_EQ(RxRow(1), "first");
  EXPECT_EQ(RxRow(2), "abc");
  EXPECT_EQ(RxRow(3), "");
  EXPECT_EQ(s.RxRow, 3);
  // The ack goes out before the text is shown.
  EXPECT_TRUE(rig.world.presenter.SawStatus(" Acknowledging"));
}

// A fresh station treats 255 as the last sequence seen, so a first frame numbered 255 is
// acknowledged as a repeat and not shown.
TEST_F(HandleFrame, SequenceAfterStartIs255) {
  ReceiveFrame("hidden", 255);
  EXPECT_EQ(AcksSent(), 1);
  EXPECT_EQ(RxRow(1), "");
  ReceiveFrame("shown", 0);
  EXPECT_EQ(RxRow(1), "shown");
}

TEST_F(HandleFrame, DisplayLayout) {
  ReceiveFrame("ab\rcd", 1);  // the check covers the CR; the display drops it
  EXPECT_EQ(RxRow(1), "abcd");
  s.RxRow = 3;
  // The 80th character wraps to row 4 and the line end moves on to row 5, which leaves row 4
  // blank.
  ReceiveFrame(std::string(80, 'x'), 2);
  EXPECT_EQ(RxRow(3), std::string(80, 'x'));
  EXPECT_EQ(RxRow(4), "");
  EXPECT_EQ(s.RxRow, 5);
  // On the bottom row the line end scrolls the window: the text moves up to row 11 and RxRow stays
  // at 12.
  s.RxRow = 12;
  ReceiveFrame("tail.", 3);
  EXPECT_EQ(RxRow(11), "tail.");
  EXPECT_EQ(RxRow(12), "");
  EXPECT_EQ(s.RxRow, 12);
  EXPECT_EQ(platform::CellAttr(rig.station.video.At(12, 1)), 0x17);
  // Back in the transmit window afterwards.
  EXPECT_EQ(rig.station.console.window(), screen::kTransmitWindow);
  EXPECT_TRUE(rig.station.console.cursor_visible());
}

TEST_F(HandleFrame, AckMovesTheQueueOn) {
  for (const char* text : {"one", "two", "three"}) {
    s.TxLine = text;
    radio::QueueMessage(rig.station);
  }
  s.AckPending = 1;
  s.AttemptCount = 2;
  s.AttemptText = ", Attempt # 3 OF 5";
  Receive(radio::AckMessage() + "\r");
  EXPECT_EQ(s.MsgNumber, 2);
  // The acknowledged message keeps its place in the queue; only MsgNumber moves on.
  EXPECT_EQ(s.QueueCount, 3);
  EXPECT_EQ(s.AckPending, 0);
  EXPECT_EQ(s.AckReceived, 1);
  EXPECT_EQ(s.AttemptCount, 0);
  EXPECT_EQ(s.AttemptText, "");
  EXPECT_EQ(rig.Row(1).substr(0, 11), " Receiving ");
  // With the last message acknowledged, the queue empties and MsgNumber returns to 1.
  s.MsgNumber = 3;
  Receive(radio::AckMessage() + "\r");
  EXPECT_EQ(s.QueueCount, 0);
  EXPECT_EQ(s.MsgNumber, 1);
  // Nothing queued: stays empty.
  Receive(radio::AckMessage() + "\r");
  EXPECT_EQ(s.QueueCount, 0);
  EXPECT_EQ(s.MsgNumber, 1);
  EXPECT_FALSE(rig.station.timer.enabled());
}

TEST_F(HandleFrame, FrameUsesRxRowNotRxCol) {
  control::ToggleFilterMode(rig.station);
  s.RxRow = 4;
  Receive("unfiltered text");
  EXPECT_EQ(s.RxCol, 16);
  control::ToggleFilterMode(rig.station);
  ReceiveFrame("NEW", 1);
  // The 15 unfiltered characters left RxCol at 16, yet the frame starts at column 1 and overwrites
  // just "unf".
  EXPECT_EQ(RxRow(4), "NEWiltered text");
  EXPECT_EQ(s.RxCol, 16);
}

}  // namespace
