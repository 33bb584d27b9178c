#include <gtest/gtest.h>

#include "radio/radio.h"
#include "receive/receive.h"
#include "support/fake_platform.h"

namespace {

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string Repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

TEST(Frames, DataFrameBytes) {
  struct Case {
    std::string text;
    int sequence;
    std::string frame_hex;
  } cases[] = {
      {"abc", 1, "AA 55 01 27 FF 03 61 62 63"},
      {"", 9, "AA 55 09 00 00 00"},
      {Repeat('\x55', 3), 2, "AA 55 02 00 FF 03 55 55 55"},      // sum 255
      {"\x80\x80", 3, "AA 55 03 01 FF 02 80 80"},                // sum 256
      {"\x80\x80\x80\x80", 4, "AA 55 04 00 00 04 80 80 80 80"},  // sum 512 wraps to 0
      {"\xc8", 255, "AA 55 FF 00 C8 01 C8"},                     // code 200 counts unsigned
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(radio::BuildDataFrame(c.text, c.sequence)), c.frame_hex) << c.text;
  }
  EXPECT_EQ(Hex(radio::AckMessage()), "AA 55 30 31 30 31 30 31 41 43 4B");
  EXPECT_EQ(radio::TextSum(radio::kBeaconText), 41);
  EXPECT_EQ(radio::kBeaconText.size(), 73u);
}

// Queued frames carry the next sequence number: 255, then 0, then 1, shared with
// beacons and never reset.
TEST(Frames, SequenceNumbersWrapAndSurviveReset) {
  fake::Rig rig;
  ASSERT_EQ(rig.Start(), control::StartupOutcome::kRunning);
  auto& s = rig.station.state;
  s.TxSeq = 254;
  for (int i = 0; i < 3; ++i) {
    s.TxLine = "x";
    radio::QueueMessage(rig.station);
    if (i == 0) control::ResetTransfer(rig.station);
  }
  // The first frame was dropped by the reset; the next two follow it.
  EXPECT_EQ(s.QueueCount, 2);
  EXPECT_EQ(static_cast<unsigned char>(s.MsgQueue[1][2]), 0x00);
  EXPECT_EQ(static_cast<unsigned char>(s.MsgQueue[2][2]), 0x01);
  EXPECT_TRUE(s.TxLine.empty());
}

TEST(Frames, TextThatCannotBeCheckedIsRefusedWithANotice) {
  fake::Rig rig;
  rig.Start();
  auto& s = rig.station.state;
  s.TxLine = std::string(2, '\xff') + '\x01';  // 255 + 255 + 1 = 511
  radio::QueueMessage(rig.station);
  EXPECT_EQ(s.QueueCount, 0);
  EXPECT_EQ(s.TxSeq, 0) << "no sequence number used up";
  EXPECT_EQ(rig.world.sound.beeps, 1);
  EXPECT_NE(rig.Row(2).find("Not sent"), std::string::npos) << rig.Row(2);
}

TEST(Frames, FullQueueRefusesWithoutOverwriting) {
  fake::Rig rig;
  rig.Start();
  auto& s = rig.station.state;
  control::ResetTransfer(rig.station);  // room for 100
  for (int i = 0; i < 101; ++i) {
    s.TxLine = std::to_string(i);
    radio::QueueMessage(rig.station);
  }
  EXPECT_EQ(s.QueueCount, 100);
  EXPECT_EQ(s.MsgQueue[100].substr(6), "99");
  EXPECT_EQ(rig.world.sound.beeps, 1);
  control::ToggleFilterMode(rig.station);  // Unfiltered: room for 1000 again
  control::ToggleFilterMode(rig.station);
  for (int i = 0; i < 1000; ++i) {
    s.TxLine = "m";
    radio::QueueMessage(rig.station);
  }
  EXPECT_EQ(s.QueueCount, 1000);
  EXPECT_EQ(rig.world.sound.beeps, 1);
}

// A full array whose front was acknowledged is no full queue: after a reset,
// 100 messages queued and 99 acknowledged, the 101st is taken, the one in
// flight is still the one sent next, and the order and sequence numbers hold.
// Once 100 really wait, the next is refused.
TEST(Frames, AcknowledgedMessagesMakeRoomInAFullQueue) {
  using namespace std::chrono_literals;
  const std::string ack = radio::AckMessage() + "\r";
  fake::Rig rig;
  rig.Start();
  auto& s = rig.station.state;
  control::ResetTransfer(rig.station);  // room for 100
  for (int i = 1; i <= 100; ++i) {
    s.TxLine = "m" + std::to_string(i);
    radio::QueueMessage(rig.station);
  }
  for (int k = 1; k <= 99; ++k) {
    rig.world.ReceiveAt(0s, ack);
    receive::ReceiveFromPort(rig.station);
  }
  ASSERT_EQ(s.MsgNumber, 100);
  rig.world.TypeAt(1s, "m101\r");  // after the send of 100, which takes the keys it meets
  rig.world.ReceiveAt(1500ms, ack);
  rig.RunUntil(3s);
  EXPECT_EQ(rig.world.sound.beeps, 0);
  EXPECT_EQ(rig.RowTrimmed(2), "");
  const std::vector<std::string> sent = {radio::BuildDataFrame("m100", 100) + "\r",
                                         radio::BuildDataFrame("m101", 101) + "\r"};
  EXPECT_EQ(rig.world.port.Writes(), sent);
  EXPECT_EQ(s.QueueCount, 2);
  EXPECT_EQ(s.MsgNumber, 2);
  EXPECT_EQ(s.MsgQueue[1], radio::BuildDataFrame("m100", 100));

  // 101 is in flight: 99 more fit, with the acknowledged 100 dropped; then the
  // queue holds 100 waiting messages and refuses the next.
  for (int i = 102; i <= 200; ++i) {
    s.TxLine = "m" + std::to_string(i);
    radio::QueueMessage(rig.station);
  }
  EXPECT_EQ(rig.world.sound.beeps, 0);
  s.TxLine = "m201";
  radio::QueueMessage(rig.station);
  EXPECT_EQ(rig.world.sound.beeps, 1);
  EXPECT_EQ(rig.RowTrimmed(2),
            "*** Not sent: 100 messages are waiting already. Try again later. ***");
  EXPECT_EQ(s.QueueCount, 100);
  EXPECT_EQ(s.MsgNumber, 1);
  for (int i = 1; i <= 100; ++i) {
    EXPECT_EQ(s.MsgQueue[static_cast<std::size_t>(i)],
              radio::BuildDataFrame("m" + std::to_string(100 + i), 100 + i))
        << i;
  }
}

}  // namespace
