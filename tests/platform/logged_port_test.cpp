// The traffic log: the lines a keyed send, a received chunk and an event leave,
// timed by the station's clock around the calls to the port it wraps.

#include "platform/logged_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class Lines : public LineSink {
 public:
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

LineSettings Rts(bool on) {
  LineSettings settings;
  settings.rts_on = on;
  return settings;
}

class LoggedPortTest : public ::testing::Test {
 protected:
  // A keyed send as the station makes it: close, open with RTS, lead, write, tail, close.
  void KeyedSend(std::string_view bytes) {
    log.Close();
    log.Open(Rts(true));
    world.clock.Advance(TicksToDuration(9));
    log.Write(bytes);  // the fake port takes 8.33 ms a byte
    world.clock.Advance(TicksToDuration(5));
    log.Close();
    log.Open(Rts(false));
  }

  fake::World world;
  Lines sink;
  LoggedPort log{world.port, world.clock, sink};
};

TEST_F(LoggedPortTest, KeyedSendIsOneLineAtKeyDown) {
  world.clock.now = 12'345ms;
  KeyedSend(
      "\xAA\x55\x01\x27\xFF\x03"
      "abc\r");
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"12.345 tx lead=494 data=83 tail=275 bytes=10: "
                                                  "AA 55 01 27 FF 03 61 62 63 0D"}));
  // Everything reached the port it wraps, in order, with RTS as asked.
  ASSERT_EQ(world.port.events.size(), 5u);
  EXPECT_TRUE(world.port.events[1].rts);
  EXPECT_EQ(world.port.Writes(), (std::vector<std::string>{"\xAA\x55\x01\x27\xFF\x03"
                                                           "abc\r"}));
  EXPECT_FALSE(world.port.rts);
}

// A send cut short by a stop request: the line tells what went, as the
// monitor counts it, not what the station meant to send.
TEST_F(LoggedPortTest, ASendCutShortLogsTheBytesThatWent) {
  world.port.write_cut_after = 3;
  KeyedSend("abcdef\r");
  EXPECT_EQ(sink.lines,
            (std::vector<std::string>{"0.000 tx lead=494 data=25 tail=275 bytes=3: 61 62 63"}));
}

TEST_F(LoggedPortTest, ReceivedChunksAndEvents) {
  world.ReceiveAt(0ms, "AC\r");
  world.clock.now = 2'500ms;
  ASSERT_EQ(log.BytesWaiting(), 3u);
  EXPECT_EQ(log.Read(2), "AC");
  EXPECT_EQ(log.Read(0), "");  // an empty read leaves no line
  world.clock.now = 2'500'600us;
  EXPECT_EQ(log.Read(1), "\r");
  world.clock.now = 61s;
  log.Event("time-out");
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"2.500 rx bytes=2: 41 43", "2.501 rx bytes=1: 0D",
                                                  "61.000 event time-out"}));
}

TEST_F(LoggedPortTest, OddSends) {
  struct Case {
    const char* name;
    void (*run)(LoggedPort&, fake::Clock&);
    std::string line;
  };
  const Case kCases[] = {
      {"keyed without a write",
       [](LoggedPort& port, fake::Clock& clock) {
         port.Open(Rts(true));
         clock.Advance(100ms);
         port.Close();
       },
       "0.000 tx lead=100 data=0 tail=0 bytes=0:"},
      {"RTS dropped by an open, not a close",
       [](LoggedPort& port, fake::Clock& clock) {
         port.Open(Rts(true));
         port.Write("x");
         clock.Advance(10ms);
         port.Open(Rts(false));
       },
       "0.000 tx lead=0 data=8 tail=10 bytes=1: 78"},
      {"a write outside a keyed send", [](LoggedPort& port, fake::Clock&) { port.Write("ab"); },
       "0.000 tx lead=0 data=17 tail=0 bytes=2: 61 62"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fake::World case_world;
    Lines case_sink;
    LoggedPort case_log{case_world.port, case_world.clock, case_sink};
    c.run(case_log, case_world.clock);
    EXPECT_EQ(case_sink.lines, std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace platform
