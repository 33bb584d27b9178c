/*
 * Starts the station on a fake platform and checks the outcome, the state it leaves and what
 * reached the serial port and the screen. Apart from the check of the message texts, the tests
 * build a fake::Rig, call Start(), and then read the same rig.station and rig.world that start-up
 * has worked on, so Start() has to come before the checks of state. A refused command tail must
 * leave port and screen untouched, while an accepted one leaves a single open event. The last test
 * fills a running station with odd values and calls ResetTransfer, which pins down both what it
 * clears and what it must keep.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "control/control.h"
#include "support/fake_platform.h"

namespace {

using control::StartupOutcome;

// Leading blanks are dropped, and the rest must be exactly a slash, at most one blank, and a digit
// from 1 to 4. So "  / 4" becomes "/ 4" and selects port 4, while "/  1" fails on its second blank
// and "/2 " on its trailing one, which is kept in CmdLine.
TEST(Startup, CommandTailSelectsThePort) {
  const struct {
    std::string tail;
    // Ports the fake platform reports as there. A well-formed switch for a port outside this set
    // gives kPortNotFound, and PortNumber still holds the number asked for: "/4" with {1, 2, 3}
    // leaves 4, whereas a usage error leaves 0.
    std::set<int> present;
    StartupOutcome outcome;
    int port;              // PortNumber afterwards
    std::string cmd_line;  // CmdLine afterwards
  } cases[] = {
      {"/1", {1, 2, 3, 4}, StartupOutcome::kRunning, 1, "/1"},
      {"/2", {1, 2, 3, 4}, StartupOutcome::kRunning, 2, "/2"},
      {"/3", {1, 2, 3, 4}, StartupOutcome::kRunning, 3, "/3"},
      {"/4", {1, 2, 3, 4}, StartupOutcome::kRunning, 4, "/4"},
      {"/ 1", {1, 2, 3, 4}, StartupOutcome::kRunning, 1, "/ 1"},
      {"/ 3", {1, 2, 3, 4}, StartupOutcome::kRunning, 3, "/ 3"},
      {"   /2", {1, 2, 3, 4}, StartupOutcome::kRunning, 2, "/2"},
      {"  / 4", {1, 2, 3, 4}, StartupOutcome::kRunning, 4, "/ 4"},
      {"/2 ", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "/2 "},
      {"/  1", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "/  1"},
      {"/02", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "/02"},
      {"/5", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "/5"},
      {"/ 5", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "/ 5"},
      {"/0", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "/0"},
      {"1", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "1"},
      {"", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, ""},
      {"    ", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, ""},
      {"/", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "/"},
      {"//1", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "//1"},
      {"\\1", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "\\1"},
      {"/1 /2", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "/1 /2"},
      {"\t/1", {1, 2, 3, 4}, StartupOutcome::kUsageError, 0, "\t/1"},  // only blanks are removed
      {"/4", {1, 2, 3}, StartupOutcome::kPortNotFound, 4, "/4"},
      {"/ 4", {1, 2, 3}, StartupOutcome::kPortNotFound, 4, "/ 4"},
      {"/1", {2}, StartupOutcome::kPortNotFound, 1, "/1"},
      {"/2", {2}, StartupOutcome::kRunning, 2, "/2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("command tail [" + c.tail + "]");
    fake::Rig rig(c.tail);
    // Has to be set before Start(), whose outcome depends on it.
    rig.world.presence.present = c.present;
    // A newly built screen to compare with: if start-up had drawn anything before giving up, the
    // cells would differ.
    const platform::VideoMemory untouched;

    EXPECT_EQ(rig.Start(), c.outcome);
    EXPECT_EQ(rig.station.state.PortNumber, c.port);
    EXPECT_EQ(rig.station.state.CmdLine, c.cmd_line);
    // The matcher gets the raw tail, leading blanks included, and knows nothing of which ports are
    // present. For "/4" with only ports 1 to 3 it still returns 4, so 0 is expected for usage
    // errors alone.
    EXPECT_EQ(control::MatchPortSwitch(c.tail),
              c.outcome == StartupOutcome::kUsageError ? 0 : c.port);
    if (c.outcome == StartupOutcome::kRunning) {
      EXPECT_EQ(rig.station.state.PortName, "COM" + std::to_string(c.port));
    } else {
      // Nothing drawn and nothing opened.
      EXPECT_TRUE(rig.world.port.events.empty());
      EXPECT_EQ(rig.station.video.cells(), untouched.cells());
    }
  }
}

TEST(Startup, ErrorTextsByteForByte) {
  EXPECT_EQ(control::UsageText(),
            "You must specify which serial port to use!\n"
            "\n"
            "LINKCHK /1 for COM1\n"
            "        /2 for COM2\n"
            "        /3 for COM3\n"
            "        /4 for COM4\n");
  // Two different numbers show that the digit in the text comes from the argument.
  EXPECT_EQ(control::PortNotFoundText(3), "No serial port found on COM3:\n");
  EXPECT_EQ(control::PortNotFoundText(4), "No serial port found on COM4:\n");
}

TEST(Startup, StartValuesOfTheState) {
  fake::Rig rig("/3");
  // An ASSERT, because the values below are those of a station that is running; after a refused
  // start they would only add misleading failures.
  ASSERT_EQ(rig.Start(), StartupOutcome::kRunning);
  const auto& s = rig.station.state;

  EXPECT_EQ(s.PortName, "COM3");
  // Both option strings begin with the colon and name no device, so PortName can go in front:
  // "COM3" and this one make "COM3:1200,N,8,1,CD0,CS0,DS0,ME". Only the receiving string has RS,
  // which keeps RTS off.
  EXPECT_EQ(s.TxOptions, ":1200,N,8,1,CD0,CS0,DS0,ME");
  EXPECT_EQ(s.RxOptions, ":1200,n,8,1,DS0,RS,ME");
  EXPECT_EQ(s.ComFile, 1);
  EXPECT_EQ(s.FilterMode, 1);
  EXPECT_EQ(s.ModeLabel, "   (Filter)");
  EXPECT_EQ(s.BeaconOn, 0);
  EXPECT_EQ(s.HelpShown, 0);
  EXPECT_EQ(s.QueueCount, 0);
  EXPECT_EQ(s.MsgNumber, 1);
  EXPECT_EQ(s.TxSeq, 0);
  ASSERT_EQ(s.LastRxSeq.size(), 1u);
  // Plain char may be signed, and the byte 255 would then compare as -1; the cast makes the check
  // hold on either kind of platform.
  EXPECT_EQ(static_cast<unsigned char>(s.LastRxSeq[0]), 255);
  EXPECT_EQ(s.TxRow, 1);
  EXPECT_EQ(s.TxCol, 1);
  EXPECT_EQ(s.RxRow, 1);
  EXPECT_EQ(s.RxCol, 1);

  // This size lasts only until ResetTransfer, which leaves 101 entries.
  ASSERT_EQ(s.MsgQueue.size(), 1001u);  // indices 0 to 1000
  ASSERT_EQ(s.TxChars.size(), 131u);    // indices 0 to 130
  for (const auto& m : s.MsgQueue) EXPECT_TRUE(m.empty());
  for (const auto& t : s.TxChars) EXPECT_TRUE(t.empty());

  // Everything else keeps its zero or empty value.
  for (int v : {s.TxCharCount, s.AckPending, s.AckReceived, s.AttemptCount, s.TxState, s.AckState,
                s.RxPos}) {
    EXPECT_EQ(v, 0);
  }
  for (const std::string* v :
       {&s.Key, &s.TxLine, &s.AttemptText, &s.BeaconText, &s.FrameText, &s.FrameSeq, &s.FrameCheck,
        &s.FrameLength, &s.RxChunk, &s.RxBuffer, &s.RxLength, &s.RxBody}) {
    EXPECT_TRUE(v->empty());
  }
}

TEST(Startup, PortOpenedOnceForReceivingAndNothingSent) {
  fake::Rig rig("/2");
  ASSERT_EQ(rig.Start(), StartupOutcome::kRunning);
  // A reference, so the second size check below also sees whatever the main loop adds to the list.
  const auto& events = rig.world.port.events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, fake::PortEvent::kOpen);
  EXPECT_TRUE(events[0].dtr);
  EXPECT_FALSE(events[0].rts);

  // The main loop arms the acknowledgement timer but leaves it disabled.
  EXPECT_FALSE(rig.RunUntil(fake::Ticks(400)));
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(rig.world.port.dtr);
  EXPECT_FALSE(rig.world.port.rts);
  EXPECT_EQ(rig.station.timer.handler(), control::TimerHandler::kAckTimerTick);
  EXPECT_FALSE(rig.station.timer.enabled());
}

// Fields are first given values unlike those of a fresh start. Afterwards a start value proves
// that the field was reset, and an odd value proves that it was left alone.
TEST(ResetTransfer, ResetsTheTransferAndNothingElse) {
  fake::Rig rig;
  ASSERT_EQ(rig.Start(), StartupOutcome::kRunning);
  auto& station = rig.station;
  auto& s = station.state;
  s.Key = "k";
  s.FrameText = "text";
  s.FrameLength = "\x04";
  s.FrameSeq = "\x09";
  s.FrameCheck = "\x01\x02";
  s.AttemptText = ", Attempt # 3 OF 5";
  s.AckPending = 1;
  s.AttemptCount = 2;
  s.AckReceived = 1;
  s.MsgNumber = 7;
  s.QueueCount = 9;
  // Index 5 also exists in the shorter queue after the reset, so the entry must really be emptied
  // and not just cut off with the tail.
  s.MsgQueue[5] = "queued";
  s.TxSeq = 42;
  s.TxChars[1] = "a";
  s.TxCharCount = 1;
  s.TxLine = "line";
  s.TxRow = 4;
  s.TxCol = 17;
  s.RxRow = 6;
  s.RxCol = 3;
  s.RxBuffer = "\xaa\x55";
  s.LastRxSeq = "\x07";
  s.FilterMode = 0;
  s.BeaconOn = 1;
  const auto now = station.io.clock.Now();
  station.timer.Arm(control::kBeaconIntervalTicks, control::TimerHandler::kBeaconTick, now);
  station.timer.Enable(now);
  // Read after Enable and before the call. The test does not advance the clock in between, so a
  // different value later would mean that the reset had touched the timer.
  const auto remaining = station.timer.remaining();
  const auto screen_before = station.video.cells();

  control::ResetTransfer(station);

  EXPECT_EQ(s.Key, "");
  EXPECT_EQ(s.FrameText, "");
  EXPECT_EQ(s.FrameLength, "");
  EXPECT_EQ(s.AttemptText, "");
  EXPECT_EQ(s.AckPending, 0);
  EXPECT_EQ(s.AttemptCount, 0);
  EXPECT_EQ(s.AckReceived, 0);
  EXPECT_EQ(s.MsgNumber, 1);
  EXPECT_EQ(s.QueueCount, 0);
  ASSERT_EQ(s.MsgQueue.size(), 101u);  // indices 0 to 100
  for (const auto& m : s.MsgQueue) EXPECT_TRUE(m.empty());

  EXPECT_EQ(s.FrameSeq, "\x09");
  EXPECT_EQ(s.FrameCheck, "\x01\x02");
  EXPECT_EQ(s.TxSeq, 42);
  EXPECT_EQ(s.TxChars.size(), 131u);
  EXPECT_EQ(s.TxChars[1], "a");
  EXPECT_EQ(s.TxCharCount, 1);
  EXPECT_EQ(s.TxLine, "line");
  EXPECT_EQ(s.TxRow, 4);
  EXPECT_EQ(s.TxCol, 17);
  EXPECT_EQ(s.RxRow, 6);
  EXPECT_EQ(s.RxCol, 3);
  EXPECT_EQ(s.RxBuffer, "\xaa\x55");
  EXPECT_EQ(s.LastRxSeq, "\x07");
  EXPECT_EQ(s.FilterMode, 0);
  EXPECT_EQ(s.BeaconOn, 1);
  EXPECT_TRUE(station.timer.enabled());
  EXPECT_EQ(station.timer.handler(), control::TimerHandler::kBeaconTick);
  EXPECT_EQ(station.timer.remaining(), remaining);
  // The one event is the open made by Start(); a reset must not close or reopen the port.
  EXPECT_EQ(rig.world.port.events.size(), 1u);
  EXPECT_EQ(station.video.cells(), screen_before) << "nothing is redrawn";
}

}  // namespace
