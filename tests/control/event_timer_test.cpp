#include "control/event_timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "radio/radio.h"
#include "support/fake_platform.h"

namespace {

using control::EventTimer;
using control::TimerHandler;
using platform::TimePoint;
using namespace std::chrono_literals;

TimePoint Tk(int ticks) {
  return platform::TicksToDuration(ticks);
}

TEST(EventTimer, EnablingLetsTheCountdownRunOnFromWhereItStood) {
  EventTimer timer;
  timer.Arm(91, TimerHandler::kAckTimerTick, Tk(0));
  timer.Enable(Tk(0));
  timer.Advance(Tk(30));
  timer.Disable(Tk(30));
  EXPECT_EQ(timer.remaining(), Tk(91) - Tk(30));

  timer.Advance(Tk(500));  // frozen while disabled
  EXPECT_FALSE(timer.pending());
  EXPECT_EQ(timer.remaining(), Tk(91) - Tk(30));
  EXPECT_EQ(timer.NextExpiry(), platform::kNever);

  timer.Enable(Tk(500));
  const TimePoint due = Tk(500) + (Tk(91) - Tk(30));  // 61 ticks later, not 91
  EXPECT_EQ(timer.NextExpiry(), due);
  timer.Enable(Tk(510));  // enabling again restarts nothing either
  EXPECT_EQ(timer.NextExpiry(), due);
  timer.Advance(due - 1ns);
  EXPECT_FALSE(timer.pending());
  timer.Advance(due);
  EXPECT_TRUE(timer.TakePending());
  EXPECT_FALSE(timer.TakePending());
}

TEST(EventTimer, DisablingFreezesAndDropsAPendingExpiry) {
  EventTimer timer;
  timer.Arm(36, TimerHandler::kBeaconTick, Tk(0));
  timer.Enable(Tk(0));
  timer.Advance(Tk(40));
  ASSERT_TRUE(timer.pending());
  timer.Disable(Tk(41));
  EXPECT_FALSE(timer.pending());
  EXPECT_FALSE(timer.TakePending());
  EXPECT_EQ(timer.remaining(), 2 * Tk(36) - Tk(41));  // reloaded at 36, then 5 ticks gone

  timer.Advance(Tk(1000));
  EXPECT_FALSE(timer.pending());
  timer.Enable(Tk(1000));
  timer.Advance(Tk(1000) + (2 * Tk(36) - Tk(41)));
  EXPECT_TRUE(timer.TakePending());
}

TEST(EventTimer, ArmingRestartsTheCountdownWithoutEnablingOrDisabling) {
  EventTimer disabled;
  disabled.Arm(91, TimerHandler::kAckTimerTick, Tk(0));
  disabled.Advance(Tk(500));
  EXPECT_FALSE(disabled.enabled());
  EXPECT_FALSE(disabled.pending());
  EXPECT_EQ(disabled.remaining(), Tk(91));

  EventTimer running;
  running.Arm(91, TimerHandler::kAckTimerTick, Tk(0));
  running.Enable(Tk(0));
  running.Advance(Tk(50));
  running.Arm(91, TimerHandler::kAckTimerTick, Tk(50));
  EXPECT_TRUE(running.enabled());
  EXPECT_EQ(running.NextExpiry(), Tk(50) + Tk(91));
  running.Advance(Tk(100));  // the expiry due at 91 is gone
  EXPECT_FALSE(running.pending());
  running.Arm(36, TimerHandler::kBeaconTick, Tk(100));  // the other use replaces it
  EXPECT_EQ(running.handler(), TimerHandler::kBeaconTick);
  EXPECT_EQ(running.NextExpiry(), Tk(100) + Tk(36));
}

TEST(EventTimer, ExpiriesStayOnTheIntervalGrid) {
  const platform::Duration interval = platform::TicksToDuration(36);

  // Taken exactly when due: the 100th expiry is exactly 100 intervals in.
  EventTimer exact;
  exact.Arm(36, TimerHandler::kBeaconTick, Tk(0));
  exact.Enable(Tk(0));
  for (int k = 1; k <= 100; ++k) {
    const TimePoint due = exact.NextExpiry();
    exact.Advance(due - 1ns);
    ASSERT_FALSE(exact.pending()) << k;
    exact.Advance(due);
    ASSERT_TRUE(exact.TakePending()) << k;
    if (k == 100) {
      EXPECT_EQ(due, 100 * interval);
    }
  }

  // Noticed late, on a 7 ms poll: each expiry still counts from the one before,
  // not from when it was noticed.
  EventTimer polled;
  polled.Arm(36, TimerHandler::kBeaconTick, Tk(0));
  polled.Enable(Tk(0));
  int expiries = 0;
  for (TimePoint now = 7ms; now < 100 * interval + 7ms; now += 7ms) {
    polled.Advance(now);
    if (!polled.TakePending()) continue;
    ++expiries;
    ASSERT_GE(now, expiries * interval) << expiries;
    ASSERT_LT(now, expiries * interval + 7ms) << expiries;
  }
  EXPECT_EQ(expiries, 100);

  // Three expiries missed in one step make one pending event, and the next
  // one stays on the grid.
  EventTimer late;
  late.Arm(36, TimerHandler::kBeaconTick, Tk(0));
  late.Enable(Tk(0));
  late.Advance(3 * interval + interval / 2);
  EXPECT_TRUE(late.TakePending());
  EXPECT_FALSE(late.TakePending());
  EXPECT_EQ(late.NextExpiry(), 4 * interval);
}

// One keyed send as the port saw it: close, open with RTS on, write, close,
// open with RTS off.
struct Send {
  TimePoint begin, write, end;
  std::string bytes;
};

// The sends after startup's opening; fails the test on anything else.
std::vector<Send> Sends(const std::vector<fake::PortEvent>& events) {
  using E = fake::PortEvent;
  std::vector<Send> sends;
  EXPECT_FALSE(events.empty());
  for (std::size_t i = 1; i + 5 <= events.size(); i += 5) {
    const bool shaped = events[i].kind == E::kClose && events[i + 1].kind == E::kOpen &&
                        events[i + 1].rts && events[i + 2].kind == E::kWrite && events[i + 2].rts &&
                        events[i + 3].kind == E::kClose && events[i + 4].kind == E::kOpen &&
                        !events[i + 4].rts;
    EXPECT_TRUE(shaped) << "port events " << i << " to " << i + 4 << " are not one whole send";
    if (!shaped) break;
    sends.push_back({events[i].at, events[i + 2].at, events[i + 4].at, events[i + 2].bytes});
  }
  EXPECT_EQ((events.size() - 1) % 5, 0u) << "a send left unfinished";
  return sends;
}

TEST(TimerOnTheRig, BeaconsComeEvery36TicksExactlyAndNeverOverlap) {
  fake::Rig rig;
  ASSERT_EQ(rig.Start(), control::StartupOutcome::kRunning);
  const TimePoint f3 = 100ms;
  const platform::Duration interval = platform::TicksToDuration(36);
  rig.world.KeyAt(f3, fake::F(3));
  ASSERT_FALSE(rig.RunUntil(f3 + 30 * interval + interval * 4 / 5));  // the 30th has ended

  const auto sends = Sends(rig.world.port.events);
  ASSERT_EQ(sends.size(), 30u);
  for (std::size_t k = 0; k < sends.size(); ++k) {
    SCOPED_TRACE("beacon " + std::to_string(k + 1));
    EXPECT_EQ(sends[k].begin, f3 + static_cast<int>(k + 1) * interval);
    EXPECT_EQ(sends[k].write, sends[k].begin + platform::TicksToDuration(9));
    if (k > 0) {
      EXPECT_LT(sends[k - 1].end, sends[k].begin);
    }
  }
}

// A retry that falls due while an acknowledgement is on the line waits for it
// to end and then goes out at once.
// An expiry held back by a send is not acted on right after it: the station
// would key up again into the answer to what it just sent.
TEST(TimerOnTheRig, AnExpiryDuringASendStartsTheWaitAfresh) {
  fake::Rig rig;
  ASSERT_EQ(rig.Start(), control::StartupOutcome::kRunning);
  rig.world.TypeAt(100ms, "a\r");
  // The other station's frame arrives half a second before the retry is due,
  // so our acknowledgement of it (about 0.87 s) spans the expiry.
  rig.world.ReceiveAt(5600ms, radio::BuildDataFrame("hi", 7) + "\r");
  ASSERT_FALSE(rig.RunUntil(16s));

  const auto sends = Sends(rig.world.port.events);
  ASSERT_EQ(sends.size(), 4u);
  EXPECT_EQ(sends[1].bytes, radio::AckMessage() + "\r");
  const TimePoint due = sends[0].end + platform::TicksToDuration(91);
  ASSERT_GT(due, sends[1].begin);
  ASSERT_LT(due, sends[1].end) << "the expiry must fall inside the acknowledgement";
  // The data frame cleared AckPending: the message goes again at once, uncounted.
  EXPECT_EQ(sends[2].bytes, sends[0].bytes);
  EXPECT_EQ(sends[2].begin, sends[1].end);
  // The resend runs on the countdown, which started afresh when the
  // acknowledgement ended: the counted retry comes a whole interval after the
  // send that held its expiry. Nobody else was on the air since, so no random extra.
  EXPECT_EQ(sends[3].bytes, sends[0].bytes);
  EXPECT_EQ(sends[3].begin, sends[1].end + platform::TicksToDuration(91));
  EXPECT_EQ(rig.station.state.AttemptText, ", Attempt # 2 OF 5");
}

}  // namespace
