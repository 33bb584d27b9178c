// Complete stations running the engine on virtual time: the handshake, a lost
// frame sent again, the time-out with nobody listening, one seed one run.

#include <gtest/gtest.h>

#include "radio/radio.h"
#include "sim/air_log.h"
#include "station/virtual_world.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using platform::TicksToDuration;

// Borrows the monitor's own line format and keeps what follows the first ": ", so a test can
// compare the bytes as text.
std::string Hex(const std::string& bytes) {
  Transmission t;
  t.bytes = bytes;
  std::string line = FormatMonitorLine(t, {});
  return line.substr(line.find(": ") + 2);
}

// The frame without spaces is ten bytes: sequence 1 at index 2, check bytes 0x27 and 0xFF (39 +
// 255 = 294 = 97 + 98 + 99 for "abc"), length 3, the text and the carriage return.
const std::string kAbcFrame = "AA 55 01 27 FF 03 61 62 63 0D";
const std::string kAck = "AA 55 30 31 30 31 30 31 41 43 4B 0D";
const Duration kLead = TicksToDuration(9);
const Duration kTail = TicksToDuration(5);
const Duration kAckTimeout = TicksToDuration(91);

TEST(Scenario, HandshakeFollowsTheTimeline) {
  station::VirtualWorld world;
  auto& a = world.AddStation("A");
  auto& b = world.AddStation("B");
  world.RunFor(1s);
  const TimePoint t0 = world.Now();
  world.TypeText(a, "abc\r");
  world.RunFor(3s);

  const auto& log = world.AirLog();
  ASSERT_EQ(log.size(), 2u);
  const Transmission& frame = log[0];
  const Transmission& ack = log[1];
  EXPECT_EQ(frame.station, "A");
  EXPECT_EQ(Hex(frame.bytes), kAbcFrame);
  EXPECT_EQ(frame.key_up, t0);
  EXPECT_EQ(frame.first_byte_start, t0 + kLead);
  // ByteStart counts from zero, so the start of byte 10 is the end of a ten-byte frame.
  EXPECT_EQ(frame.last_byte_end, ByteStart(t0 + kLead, 10));
  EXPECT_EQ(frame.key_down, frame.last_byte_end + kTail);

  // B answers as soon as the carriage return is in its port.
  EXPECT_EQ(ack.station, "B");
  EXPECT_EQ(Hex(ack.bytes), kAck);
  // B keys up while A is still in its 5-tick tail. B's 9-tick lead outlasts that tail, so the
  // first byte of the answer starts 4 ticks after A has unkeyed.
  EXPECT_EQ(ack.key_up, frame.last_byte_end);
  EXPECT_EQ(ack.first_byte_start, ack.key_up + kLead);
  EXPECT_EQ(ack.key_down, ByteStart(ack.first_byte_start, 12) + kTail);

  EXPECT_EQ(station::WindowRowText(b, 2).substr(0, 4), "abc ");
  EXPECT_EQ(station::StatusLine(a).substr(0, 11), " Receiving ");
  EXPECT_EQ(station::StatusLine(a).size(), 80u);
  EXPECT_EQ(a.station().state.AckPending, 0);
}

TEST(Scenario, ALostFrameIsSentAgainAndShownOnce) {
  station::VirtualWorld world;
  auto& a = world.AddStation("A");
  station::StationOptions deaf;
  deaf.name = "B";
  // B loses every byte at first, so the first frame gets no answer and A's timer has to send it
  // again.
  deaf.impairments.loss_percent = 100;
  auto& b = world.AddStation(deaf);
  world.RunFor(1s);
  world.TypeText(a, "abc\r");
  world.RunFor(2s);
  // The loss must end after the first frame has gone by and before the retry, which comes 91 ticks
  // after A's key-down.
  b.modem().SetImpairments({});
  world.RunFor(8s);

  const auto& log = world.AirLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(Hex(log[0].bytes), kAbcFrame);
  EXPECT_EQ(Hex(log[1].bytes), kAbcFrame);  // the same sequence number
  EXPECT_EQ(log[1].key_up, log[0].key_down + kAckTimeout);
  EXPECT_EQ(log[2].station, "B");
  EXPECT_EQ(Hex(log[2].bytes), kAck);
  EXPECT_EQ(station::WindowRowText(b, 2).substr(0, 4), "abc ");
  // A blank row below the text shows that the frame was not shown a second time.
  EXPECT_EQ(station::WindowRowText(b, 3), std::string(80, ' '));
  EXPECT_EQ(a.station().state.AckPending, 0);
}

TEST(Scenario, NobodyListeningEndsInTheTimeOut) {
  station::VirtualWorld world;
  auto& a = world.AddStation("A");
  world.RunFor(1s);
  world.TypeText(a, "abc\r");
  world.RunFor(40s);

  const auto& log = world.AirLog();
  // The first transmission and four retries; the fifth wait without an answer ends in the
  // time-out.
  ASSERT_EQ(log.size(), 5u);
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(Hex(log[i].bytes), kAbcFrame);
    if (i > 0) {
      EXPECT_EQ(log[i].key_up, log[i - 1].key_down + kAckTimeout) << i;
    }
  }
  bool shown = false;
  // Rows 2 to 13 are the receive window, between the status line and the divider on row 14.
  for (int row = 2; row <= 13; ++row) {
    shown = shown || station::WindowRowText(a, row).find(radio::kTimeOutText) != std::string::npos;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(a.beeps(), 1);
  EXPECT_EQ(a.station().state.QueueCount, 0);
}

// Everything two runs are compared by: each transmission with its times, and the final text of
// both screens.
struct RunRecord {
  std::vector<Transmission> air;
  std::vector<std::string> screens;
  bool operator==(const RunRecord&) const = default;
};

// Both ways at once through loss and noise.
RunRecord NoisyConversation(std::uint64_t seed) {
  station::VirtualWorld world(seed);
  station::StationOptions options;
  options.impairments = {20, 0.002};
  options.name = "A";
  auto& a = world.AddStation(options);
  options.name = "B";
  auto& b = world.AddStation(options);
  for (int i = 0; i < 6; ++i) {
    // All keys are scheduled before the world runs: A types at 1, 4, 7 and so on to 16 s, B at
    // 2.5, 6.5 and so on to 22.5 s. The 90 s run leaves time for the retries after the last one.
    world.TypeText(a, "message " + std::to_string(i) + "\r", TimePoint{1s + 3s * i});
    world.TypeText(b, "reply " + std::to_string(i) + "\r", TimePoint{2500ms + 4s * i});
  }
  world.RunFor(90s);
  RunRecord record{world.AirLog(), {}};
  for (auto* station : {&a, &b}) {
    for (int row = 1; row <= 25; ++row)
      record.screens.push_back(station::WindowRowText(*station, row));
  }
  return record;
}

TEST(Scenario, OneSeedGivesOneRun) {
  const RunRecord first = NoisyConversation(42);
  // Twelve messages are typed, so more than twelve transmissions rule out a run in which little
  // happened and equality would prove nothing.
  EXPECT_GT(first.air.size(), 12u);
  EXPECT_EQ(NoisyConversation(42), first);
  // Another seed has to change the air itself; otherwise the equality above could hold with the
  // seed ignored.
  EXPECT_NE(NoisyConversation(43).air, first.air);
}

TEST(Scenario, EscapeEndsAStationWithTheRadioUnkeyed) {
  station::VirtualWorld world;
  auto& a = world.AddStation("A");
  world.RunFor(1s);
  world.TypeText(a, "abc\r");
  world.RunFor(200ms);  // keyed, in the lead before the frame
  world.PressKey(a, station::kEscape);
  world.RunFor(10s);
  EXPECT_TRUE(a.ended());
  // Escape came with the carrier up, so ending the station has to drop it as well as close the
  // port.
  EXPECT_FALSE(a.modem().Keyed());
  EXPECT_FALSE(a.modem().IsOpen());
}

}  // namespace
}  // namespace sim
