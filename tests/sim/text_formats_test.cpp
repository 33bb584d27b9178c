// Names on a channel, the monitor's line, and air events as datagrams.

#include <gtest/gtest.h>

#include "sim/air_log.h"
#include "sim/names.h"
#include "sim/wire.h"

namespace sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(Names, AllowedAlphabetAndLength) {
  struct Case {
    std::string name;
    bool valid;
  };
  // The length limit is tested from both sides, 64 and 65. A dot is fine inside a name but not in
  // front, which also rules out "..".
  const Case cases[] = {
      {"default", true},
      {"COM1@4711", true},
      {"a.b_c-d@E9", true},
      {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},
      {"", false},
      {".hidden", false},
      {"a/b", false},
      {"..", false},
      {"a b", false},
      {"caf\xc3\xa9", false},
      {"tab\t", false},
  };
  // The two checks must agree on each name: where IsValidName says false, CheckName throws
  // std::invalid_argument.
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidName(c.name), c.valid) << c.name;
    if (c.valid) {
      EXPECT_NO_THROW(CheckName("station", c.name));
    } else {
      EXPECT_THROW(CheckName("station", c.name), std::invalid_argument) << c.name;
    }
  }
}

// Milliseconds to nanosecond ticks, so that cases can use fractions: Ms(0.4) is 400000 ticks.
TimePoint Ms(double ms) {
  return TimePoint{static_cast<std::int64_t>(ms * 1e6)};
}

TEST(MonitorLine, Fields) {
  struct Case {
    // Its four times run in order: key-up, start of the data, end of the data, key-down.
    Transmission t;
    std::string line;
  };
  // In the first row the rounded key-up and key-down, 12345 and 13197, are 852 ms apart, which is
  // 494 + 83 + 275. The last row shows the printed time rounding up, from 61999.6 ms to 62.000 s.
  const Case cases[] = {
      {{"COM1@4711", Ms(12345.2), Ms(12839.5), Ms(12922.8), Ms(13197.4),
        std::string("\xAA\x55\x01\x27\xFF\x03"
                    "abc\r")},
       "12.345 COM1@4711 lead=494 data=83 tail=275 bytes=10: AA 55 01 27 FF 03 61 62 63 0D"},
      // The parts add up to key-down less key-up as the rounded times give
      // them: 2 ms, where rounding each part by itself made 3.
      {{"k", Ms(0.4), Ms(1.0), Ms(1.6), Ms(2.2), ""}, "0.000 k lead=1 data=1 tail=0 bytes=0:"},
      {{"B", Ms(0), Ms(852), Ms(852), Ms(852), ""}, "0.000 B lead=852 data=0 tail=0 bytes=0:"},
      {{"x", Ms(61999.6), Ms(62000), Ms(62008.3), Ms(62010), std::string(1, '\0')},
       "62.000 x lead=0 data=8 tail=2 bytes=1: 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMonitorLine(c.t, Ms(0)), c.line);
}

// Add returns a transmission only at the key-down that ends one, and keeps the stations apart
// while their events interleave.
TEST(MonitorLine, BuilderJoinsEventsIntoTransmissions) {
  AirLogBuilder builder;
  EXPECT_FALSE(builder.Add({AirEventKind::kBytes, "late", Ms(1), "zz"}));  // no key-up seen
  EXPECT_FALSE(builder.Add({AirEventKind::kKeyDown, "late", Ms(2), ""}));
  EXPECT_FALSE(builder.Add({AirEventKind::kKeyUp, "A", Ms(10), ""}));
  EXPECT_FALSE(builder.Add({AirEventKind::kKeyUp, "B", Ms(11), ""}));
  EXPECT_FALSE(builder.Add({AirEventKind::kBytes, "A", Ms(110), "ab"}));
  EXPECT_FALSE(builder.Add({AirEventKind::kBytes, "A", Ms(200), "c"}));
  // B's key-down at 50 ms is added after A's bytes at 110 ms: events of different stations need
  // not come in time order.
  auto b = builder.Add({AirEventKind::kKeyDown, "B", Ms(50), ""});
  ASSERT_TRUE(b);
  // Without bytes, both data times fall on the key-down, so the whole transmission counts as lead.
  EXPECT_EQ(*b, (Transmission{"B", Ms(11), Ms(50), Ms(50), Ms(50), ""}));
  auto a = builder.Add({AirEventKind::kKeyDown, "A", Ms(300), ""});
  ASSERT_TRUE(a);
  // The data starts with the first bytes event, at 110 ms, and ends one byte after the start of
  // the last, at 200 ms.
  EXPECT_EQ(*a, (Transmission{"A", Ms(10), Ms(110), ByteStart(Ms(200), 1), Ms(300), "abc"}));
}

TEST(Wire, RoundTripAndRejects) {
  // The bytes include NUL, 0xff and '\r', with an explicit length so that the NUL does not end the
  // string. The last event's number has its top bit set, so a signed or shortened reading would
  // show.
  const AirEvent events[] = {
      {AirEventKind::kKeyUp, "COM1@1", nanoseconds(123456789012345), ""},
      {AirEventKind::kBytes, "PEER@1", nanoseconds(1), std::string("\0\xff\r", 3)},
      {AirEventKind::kKeyDown, "x", nanoseconds(0), "", 0xfedcba98},
  };
  for (const AirEvent& e : events) EXPECT_EQ(DecodeAirEvent(EncodeAirEvent(e)), e);

  // A key-up without bytes, so its name comes last in the datagram: cutting one character shortens
  // the name, and anything appended counts as bytes. Nearly every reject below spoils one thing in
  // it.
  std::string good = EncodeAirEvent(events[0]);
  const std::string bad[] = {
      "",
      "LKS1",
      "XKS2" + good.substr(4),
      "LKS1" + good.substr(4),                      // the format before sequence numbers
      good.substr(0, 4) + '\x07' + good.substr(5),  // unknown kind
      good.substr(0, good.size() - 1),              // name cut short
      good + "extra",                               // bytes on a key-up
      EncodeAirEvent({AirEventKind::kKeyUp, ".bad", nanoseconds(1), ""}),
  };
  for (const std::string& datagram : bad) EXPECT_FALSE(DecodeAirEvent(datagram));
}

}  // namespace
}  // namespace sim
