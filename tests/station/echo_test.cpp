// The echo peer's habit: frames back as frames, raw lines back as raw bytes.

#include "station/echo.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"
#include "radio/radio.h"
#include "sim/support/script_helpers.h"
#include "station/virtual_world.h"

namespace station {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> LinesOf(const std::string& bytes, bool byte_by_byte) {
  RawLines raw;
  if (byte_by_byte) {
    for (char c : bytes) raw.Add(std::string_view(&c, 1));
  } else {
    raw.Add(bytes);
  }
  std::vector<std::string> lines;
  while (raw.HasLine()) lines.push_back(raw.TakeLine());
  return lines;
}

TEST(RawLines, FramesAreSkippedWhole) {
  const std::string ack = radio::AckMessage() + "\r";
  // Sequence 13 and length 13 are carriage returns in the frame's header.
  const std::string cr_header = radio::BuildDataFrame("thirteen char", 13) + "\r";
  // Starts like an acknowledgement ("0101" after the sync), yet is a data frame of 49 bytes.
  const std::string ack_like = std::string("\xaa\x55") + "0101" + std::string(48, 'z') + "\r\r";
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } kCases[] = {
      {"raw lines", "hello\rworld\r\r", {"hello", "world", ""}},
      {"a line not ended yet", "abc", {}},
      {"a data frame", radio::BuildDataFrame("abc", 1) + "\r", {}},
      {"carriage returns in a header", cr_header + "after\r", {"after"}},
      {"acknowledgements", ack + "x\r" + ack, {"x"}},
      {"a frame that starts like an acknowledgement", ack_like + "y\r", {"y"}},
      {"bytes before a frame are no line", "junk" + ack + "z\r", {"z"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LinesOf(c.bytes, false), c.lines) << c.name;
    EXPECT_EQ(LinesOf(c.bytes, true), c.lines) << c.name << ", byte by byte";
  }
}

// A in Unfiltered mode types a line: the echo station sends the same bytes
// back, raw, and A shows them. Back in Filtered mode, a frame comes back as a
// frame and nothing raw.
TEST(EchoPeer, AnswersInBothModes) {
  VirtualWorld world(3);
  auto& a = world.AddStation("A");
  StationOptions echo;
  echo.name = "B";
  echo.echo = true;
  world.AddStation(echo);
  world.RunFor(1s);
  world.PressKey(a, platform::keys::kF4);
  world.TypeText(a, "hello\r");
  world.RunFor(5s);
  std::vector<std::string> from_b;
  for (const auto& t : world.AirLog()) {
    if (t.station == "B") from_b.push_back(t.bytes);
  }
  EXPECT_EQ(from_b, std::vector<std::string>{"hello\r"});
  EXPECT_EQ(WindowRowText(a, 2).substr(0, 6), "hello\r");

  world.PressKey(a, platform::keys::kF4);
  world.TypeText(a, "framed\r");
  world.RunFor(10s);
  from_b.clear();
  for (const auto& t : world.AirLog()) {
    if (t.station == "B") from_b.push_back(t.bytes);
  }
  const std::vector<std::string> want = {"hello\r", radio::AckMessage() + "\r",
                                         radio::BuildDataFrame("framed", 1) + "\r"};
  EXPECT_EQ(from_b, want);
}

// While the echo station acknowledges A, a third station that does not
// listen first sends a long frame: the echo station hears only its rest, no
// sync and a carriage return, which is no line anybody sent.
TEST(EchoPeer, TheRestOfAFrameHeardAfterASendIsNoRawLine) {
  using sim::testing::Ms;
  VirtualWorld world(4);
  auto& a = world.AddStation("A");
  StationOptions echo;
  echo.name = "B";
  echo.echo = true;
  world.AddStation(echo);
  const std::string frame = radio::BuildDataFrame(std::string(100, 'c'), 9) + "\r";
  world.AddStation(sim::testing::Sender("C", Ms(1800), Ms(2300), frame, Ms(3500)));
  world.TypeText(a, "hi\r", Ms(1000));
  world.RunFor(15s);
  std::vector<std::string> from_b;
  for (const auto& t : world.AirLog()) {
    if (t.station == "B") from_b.push_back(t.bytes);
  }
  ASSERT_FALSE(from_b.empty());
  EXPECT_EQ(from_b.front(), radio::AckMessage() + "\r") << "B answered A while C was on the air";
  for (const auto& bytes : from_b) {
    EXPECT_TRUE(bytes == radio::AckMessage() + "\r" || bytes.starts_with("\xaa\x55")) << bytes;
  }
}

}  // namespace
}  // namespace station
