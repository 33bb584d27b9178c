// The acknowledgement cycle on virtual time: sends, retries at the right
// moments, the time-out, and what stops it. On a line whose DSR tells (the
// fake port's is on): without, every counted retry waits a random part more.

#include <gtest/gtest.h>

#include "radio/radio.h"
#include "support/fake_platform.h"

namespace {

using namespace std::chrono_literals;
using platform::TicksToDuration;

const std::string kAbcFrame = radio::BuildDataFrame("abc", 1) + "\r";
const std::string kAck = radio::AckMessage() + "\r";
constexpr auto kTenBytes = std::chrono::nanoseconds(10 * 8'333'333);
constexpr bool kWithDsr = false;  // the rig's ignore_dsr

void ExpectNear(platform::Duration got, platform::Duration want, const char* what) {
  EXPECT_LT(std::chrono::abs(got - want), 1ms)
      << what << ": got " << std::chrono::duration<double, std::milli>(got).count() << " ms, want "
      << std::chrono::duration<double, std::milli>(want).count() << " ms";
}

TEST(AckCycle, UnansweredFrameGoesOutFiveTimesThenTimesOut) {
  fake::Rig rig{"/1", kWithDsr};
  rig.Start();
  rig.world.TypeAt(0s, "abc\r");
  rig.RunUntil(60s);

  const auto writes = rig.world.port.Writes();
  ASSERT_EQ(writes.size(), 5u);
  for (const auto& w : writes) EXPECT_EQ(w, kAbcFrame);
  const auto times = rig.world.port.WriteTimes();
  ExpectNear(times[0], TicksToDuration(9), "first write after the lead");
  for (std::size_t i = 1; i < times.size(); ++i) {
    // tail + 91-tick wait + lead, plus the frame's own line time
    ExpectNear(times[i] - times[i - 1], TicksToDuration(5 + 91 + 9) + kTenBytes, "retry");
  }
  for (int attempt = 2; attempt <= 5; ++attempt) {
    EXPECT_TRUE(rig.world.presenter.SawStatus(" Transmitting Message  1 , Attempt # " +
                                              std::to_string(attempt) + " OF 5   "))
        << attempt;
  }
  EXPECT_EQ(rig.RowTrimmed(2), std::string(radio::kTimeOutText));
  EXPECT_EQ(rig.world.sound.beeps, 1);
  EXPECT_EQ(rig.Row(1).substr(0, 11), " Receiving ");
  EXPECT_EQ(rig.station.state.QueueCount, 0);
  EXPECT_EQ(rig.station.state.MsgQueue.size(), 101u);
  EXPECT_FALSE(rig.station.timer.enabled());
  // The time-out comes one full interval after the fifth send ended.
  const auto& history = rig.world.presenter.status_history;
  const auto last_wait = std::find_if(history.rbegin(), history.rend(), [](const auto& e) {
    return e.second.starts_with(" Waiting for ack");
  });
  const auto after = std::find_if(last_wait.base(), history.end(),
                                  [](const auto& e) { return e.second.starts_with(" Receiving"); });
  ASSERT_NE(after, history.end());
  ExpectNear(after->first - (last_wait.base() - 1)->first, TicksToDuration(91), "time-out");
  // Every send is keyed: RTS on only around the write, DTR on except while closed.
  for (const auto& e : rig.world.port.events) {
    if (e.kind == fake::PortEvent::kWrite) {
      EXPECT_TRUE(e.rts && e.dtr);
    }
  }
  EXPECT_FALSE(rig.world.port.rts);
  EXPECT_TRUE(rig.world.port.dtr);
}

TEST(AckCycle, AcknowledgementStopsRetriesAndTheNextMessageWaitsAFullInterval) {
  fake::Rig rig{"/1", kWithDsr};
  rig.Start();
  rig.world.TypeAt(0s, "abc\r");
  // The first send ends at 9 + 5 ticks plus the line time; the ack comes when
  // 30 ticks of the 91 are left.
  const auto first_end = TicksToDuration(14) + kTenBytes;
  rig.world.ReceiveAt(first_end + TicksToDuration(61), kAck);
  rig.world.TypeAt(20s, "def\r");
  rig.RunUntil(28s);

  const auto times = rig.world.port.WriteTimes();
  ASSERT_GE(times.size(), 3u);
  EXPECT_EQ(rig.world.port.Writes()[1], radio::BuildDataFrame("def", 2) + "\r");
  // The 30 ticks left over from "abc" are not carried over: a short first wait
  // retries into the other station's answer.
  ExpectNear(times[2] - times[1], kTenBytes + TicksToDuration(5 + 91 + 9), "full first wait");
  EXPECT_EQ(rig.station.state.AttemptCount, 1);
}

TEST(AckCycle, DataFrameWhileWaitingResendsWithoutCountingAnAttempt) {
  fake::Rig rig;  // DSR ignored: the frame is read as it comes
  rig.Start();
  rig.world.TypeAt(0s, "abc\r");
  rig.world.ReceiveAt(2s, radio::BuildDataFrame("hi", 1) + "\r");
  rig.RunUntil(4500ms);
  const auto writes = rig.world.port.Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0], kAbcFrame);
  EXPECT_EQ(writes[1], kAck);
  EXPECT_EQ(writes[2], kAbcFrame);
  EXPECT_EQ(rig.station.state.AttemptCount, 0);
  EXPECT_EQ(rig.RowTrimmed(2), "hi");
}

TEST(AckCycle, TimeOutWhileHelpIsUpOnlyBeeps) {
  fake::Rig rig{"/1", kWithDsr};
  rig.Start();
  rig.world.TypeAt(0s, "abc\r");
  rig.world.KeyAt(1s, fake::F(1));
  rig.world.KeyAt(40s, "q");  // leaves the help page, long after the time-out
  rig.RunUntil(42s);
  EXPECT_EQ(rig.world.port.Writes().size(), 5u) << "retries go on under the help page";
  EXPECT_EQ(rig.world.sound.beeps, 1);
  EXPECT_EQ(rig.station.state.HelpShown, 0);
  EXPECT_EQ(rig.RowTrimmed(2), "") << "no time-out message, not even later";
  EXPECT_EQ(rig.Row(1).substr(0, 11), " Receiving ");
  EXPECT_EQ(rig.station.state.TxCharCount, 0) << "the key that left help was not typed";
}

TEST(AckCycle, UnfilteredSendsRawAndAwaitsNothing) {
  fake::Rig rig{"/1", kWithDsr};
  rig.Start();
  rig.world.KeyAt(0s, fake::F(4));
  rig.world.TypeAt(100ms, "hey\r");
  rig.world.TypeAt(2s, "\r");
  rig.RunUntil(30s);
  const auto writes = rig.world.port.Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], "hey\r");
  EXPECT_EQ(writes[1], "\r");
  EXPECT_EQ(rig.world.sound.beeps, 0);
  EXPECT_EQ(rig.Row(1).substr(0, 11), " Receiving ");
  EXPECT_EQ(rig.Row(1).substr(68, 11), "(No Filter)");
}

}  // namespace
