// F2, F3, F4, Escape and Beacon mode as the operator meets them.

#include <gtest/gtest.h>

#include "radio/radio.h"
#include "support/fake_platform.h"

namespace {

using namespace std::chrono_literals;

// Follows Beacon mode from F3 to the Escape that ends it, with typing before and after. Four
// intervals fit between F3 and 9 s and a fifth does not, which gives four beacons and then the
// typed message.
TEST(BeaconMode, SendsDataFramesEvery36TicksUntilAnyKey) {
  fake::Rig rig;
  rig.Start();
  auto& s = rig.station.state;
  rig.world.KeyAt(0s, fake::F(4));  // Unfiltered: beacons are frames all the same
  rig.world.TypeAt(10ms, "ab");     // typed before F3, kept for later
  rig.world.KeyAt(20ms, fake::F(3));
  rig.world.KeyAt(9s, "\x1b");  // Escape only ends Beacon mode
  rig.world.TypeAt(10s, "c\r");
  rig.RunUntil(12s);

  const auto writes = rig.world.port.Writes();
  const auto times = rig.world.port.WriteTimes();
  ASSERT_EQ(writes.size(), 5u);  // four beacons, then "abc"
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(writes[i], radio::BuildDataFrame(radio::kBeaconText, static_cast<int>(i) + 1) + "\r")
        << i;
    EXPECT_EQ(writes[i].size(), 80u);
    if (i > 0) {
      // Measured from write to write; the lead before each write is the same, so it cancels out
      // and one interval remains.
      EXPECT_LT(std::chrono::abs(times[i] - times[i - 1] - platform::TicksToDuration(36)), 1ms);
    }
  }
  // The first beacon one interval after F3, with the lead before it.
  EXPECT_LT(std::chrono::abs(times[0] - 20ms - platform::TicksToDuration(36 + 9)), 1ms);
  EXPECT_EQ(writes[4], "abc\r") << "characters typed before F3 lead the next message";
  EXPECT_TRUE(rig.world.presenter.SawStatus(" Transmit beacon on!  Any key to exit ...   "));
  // The beacon text stood on row 15 during each send and was cleared after it.
  const auto& rows = rig.world.presenter.tx_row_history;
  EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                         [](const std::string& r) { return r.starts_with(radio::kBeaconText); }),
            rows.end());
  // The ab typed before F3 is no longer drawn, though its characters were kept and went out as
  // part of abc.
  EXPECT_EQ(rig.RowTrimmed(15), "c");
  EXPECT_EQ(s.BeaconOn, 0);
  // One timer serves both beacons and acknowledgements, so leaving Beacon mode has to hand it
  // back. It stays disabled because nothing is awaiting an acknowledgement.
  EXPECT_EQ(rig.station.timer.handler(), control::TimerHandler::kAckTimerTick);
  EXPECT_FALSE(rig.station.timer.enabled());
  EXPECT_EQ(s.MsgQueue.size(), 101u);
}

TEST(BeaconMode, BlinksAndNeverReceives) {
  fake::Rig rig;
  rig.Start();
  rig.world.KeyAt(0s, fake::F(3));
  rig.world.ReceiveAt(100ms, radio::BuildDataFrame("unheard", 1) + "\r");
  // Stops before the first beacon is due, so the frame goes unheard because of the mode itself and
  // not because a send was under way.
  rig.RunUntil(1s);
  // The top bit of a text attribute is blink; the rest is black on grey.
  EXPECT_EQ(rig.world.presenter.status_attribute, 0xF0);
  // The text takes 41 columns and the blanks 39, filling all 80, so nothing of the former status
  // line may show through.
  EXPECT_EQ(rig.Row(1), " Transmit beacon on!  Any key to exit ..." + std::string(39, ' '));
  EXPECT_EQ(rig.station.state.RxBuffer, "");
  EXPECT_TRUE(rig.world.port.Writes().empty());
}

TEST(BeaconMode, SecondEscapeEndsTheProgram) {
  fake::Rig rig;
  rig.Start();
  rig.world.KeyAt(0s, fake::F(3));
  rig.world.KeyAt(500ms, "\x1b");
  rig.world.KeyAt(600ms, "\x1b");
  // True means the program ended by itself before the time was up. The first Escape is spent on
  // leaving Beacon mode and only the second ends it.
  EXPECT_TRUE(rig.RunUntil(5s));
  EXPECT_FALSE(rig.world.port.dtr);
  EXPECT_FALSE(rig.world.port.rts);
}

TEST(FunctionKeys, F3DropsTheQueueWithoutATimeOut) {
  fake::Rig rig;
  rig.Start();
  rig.world.TypeAt(0s, "one\r");
  rig.world.TypeAt(10ms, "two\r");
  rig.world.KeyAt(2s, fake::F(3));
  // Leaves Beacon mode before its first beacon is due, so a write counted below can only come from
  // the queue.
  rig.world.KeyAt(3s, "x");
  // Running on this long gives a forgotten retry or a time-out's beep the chance to show.
  rig.RunUntil(40s);
  const auto writes = rig.world.port.Writes();
  ASSERT_EQ(writes.size(), 1u) << "only the first frame went out, once";
  EXPECT_EQ(rig.world.sound.beeps, 0);
  EXPECT_EQ(rig.RowTrimmed(2), "");
  EXPECT_EQ(rig.station.state.QueueCount, 0);
}

TEST(FunctionKeys, F2ClearsScreenAndTypingButNotTheQueue) {
  fake::Rig rig;
  rig.Start();
  rig.world.TypeAt(0s, "queued\r");
  rig.world.ReceiveAt(100ms, radio::BuildDataFrame("shown", 1) + "\r");
  rig.world.TypeAt(3s, "half");
  rig.world.KeyAt(3100ms, fake::F(2));
  rig.RunUntil(4s);
  auto& s = rig.station.state;
  EXPECT_EQ(rig.RowTrimmed(2), "");
  EXPECT_EQ(rig.RowTrimmed(15), "");
  EXPECT_EQ(s.TxCharCount, 0);
  EXPECT_EQ(s.RxRow, 1);
  // A message that has been sent still counts as queued while its acknowledgement is awaited.
  EXPECT_EQ(s.QueueCount, 1);
  EXPECT_EQ(s.AckPending, 1) << "the awaited acknowledgement is still awaited";
  EXPECT_EQ(rig.station.console.CursorRow(), 1);
  EXPECT_EQ(rig.station.console.CursorColumn(), 1);
}

TEST(FunctionKeys, F4DropsTheTransferOneWayOnly) {
  fake::Rig rig;
  rig.Start();
  rig.world.TypeAt(0s, "abc\r");
  rig.world.TypeAt(10ms, "def\r");
  rig.world.KeyAt(2s, fake::F(4));
  // The second F4 turns the filter on again but does not bring back the two messages that the
  // first one dropped.
  rig.world.KeyAt(3s, fake::F(4));
  rig.RunUntil(40s);
  auto& s = rig.station.state;
  EXPECT_EQ(rig.world.port.Writes().size(), 1u);
  EXPECT_EQ(rig.world.sound.beeps, 0);
  EXPECT_EQ(s.QueueCount, 0);
  EXPECT_EQ(s.MsgQueue.size(), 1001u);
  EXPECT_EQ(s.FilterMode, 1);
  EXPECT_EQ(rig.Row(1).substr(68, 11), "   (Filter)");
}

TEST(FunctionKeys, OtherExtendedKeysAreIgnored) {
  fake::Rig rig;
  rig.Start();
  for (int scan : {63, 64, 68, 72, 75, 77, 80, 133}) {
    // An extended key comes as a zero byte and then its scan code. The braces build both
    // characters, where a plain literal would end at the zero.
    rig.world.KeyAt(0s, std::string{'\0', static_cast<char>(scan)});
  }
  rig.RunUntil(1s);
  auto& s = rig.station.state;
  // Scan code 72 is also the letter H, so a count of zero shows that second bytes were not taken
  // for typing.
  EXPECT_EQ(s.TxCharCount, 0);
  EXPECT_EQ(s.BeaconOn, 0);
  EXPECT_EQ(s.FilterMode, 1);
  EXPECT_EQ(s.HelpShown, 0);
  EXPECT_TRUE(rig.world.port.Writes().empty());
}

TEST(Shutdown, EscapeWithAnAckPendingEndsAtOnce) {
  fake::Rig rig;
  rig.Start();
  rig.world.TypeAt(0s, "abc\r");
  rig.world.KeyAt(2s, "\x1b");
  EXPECT_TRUE(rig.RunUntil(30s));
  EXPECT_EQ(rig.world.port.Writes().size(), 1u);
  EXPECT_FALSE(rig.world.port.dtr);
  EXPECT_FALSE(rig.world.port.rts);
  // Within 100 ms of the key: neither the acknowledgement nor a retry is waited for.
  EXPECT_LT(rig.world.clock.now, 2100ms);
  // The whole screen cleared to grey on black.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rig.RowTrimmed(row), "") << row;
  EXPECT_EQ(platform::CellAttr(rig.station.video.At(1, 1)), 0x07);
}

TEST(Shutdown, StopSignalInTheMiddleOfASendUnkeysAtOnce) {
  fake::Rig rig;
  rig.Start();
  rig.world.TypeAt(0s, "abc\r");
  bool keyed_seen = false;
  // The listener is called from inside the send, which places the stop request after keying has
  // begun and before the write.
  rig.station.Listen(control::On<control::event::SendBegins>([&](const auto&) {
    keyed_seen = true;
    rig.world.stop.requested = true;  // as if SIGTERM came during the lead
  }));
  EXPECT_TRUE(rig.RunUntil(30s));
  // Without this check a send that never began would also leave the port without writes and pass.
  EXPECT_TRUE(keyed_seen);
  EXPECT_TRUE(rig.world.port.Writes().empty()) << "the send was cut short before its write";
  EXPECT_FALSE(rig.world.port.rts);
  EXPECT_FALSE(rig.world.port.dtr);
}

}  // namespace
