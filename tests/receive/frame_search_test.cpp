// When is a frame complete? Chunks are fed one receive step at a time.

#include <gtest/gtest.h>

#include "radio/radio.h"
#include "receive/receive.h"
#include "support/fake_platform.h"

namespace {

const std::string kAck = radio::AckMessage() + "\r";
std::string Frame(std::string_view text, int seq) {
  return radio::BuildDataFrame(text, seq) + "\r";
}

struct Fed {
  int acks_sent = 0;               // data frames accepted (each answered once)
  int acks_handled = 0;            // acknowledgements taken
  std::string buffer;              // RxBuffer after the last chunk
  std::vector<int> handled_after;  // chunk index after which something was handled
};

Fed Feed(const std::vector<std::string>& chunks) {
  fake::Rig rig;
  rig.Start();
  auto& s = rig.station.state;
  Fed fed;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    rig.world.ReceiveAt(rig.world.clock.now, chunks[i]);
    const auto writes_before = rig.world.port.Writes().size();
    s.AckReceived = 0;
    receive::ReceiveFromPort(rig.station);
    const bool ack_sent = rig.world.port.Writes().size() > writes_before;
    const bool ack_handled = s.AckReceived == 1;
    fed.acks_sent += ack_sent;
    fed.acks_handled += ack_handled;
    if (ack_sent || ack_handled) fed.handled_after.push_back(static_cast<int>(i));
  }
  fed.buffer = s.RxBuffer;
  return fed;
}

std::vector<std::string> Bytewise(const std::string& bytes) {
  std::vector<std::string> out;
  for (char c : bytes) out.emplace_back(1, c);
  return out;
}

TEST(FrameSearch, CompletenessRules) {
  const std::string abc = Frame("abc", 1);
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<int> handled_after;
    int acks_sent;
    int acks_handled;
  } cases[] = {
      // "1" at offset 5 reads as a length of 49 until "ACK" completes; the CR lands
      // in the emptied buffer.
      {"ack in 9, 2, 1", {kAck.substr(0, 9), kAck.substr(9, 2), kAck.substr(11)}, {1}, 0, 1},
      // Ten bytes one per call: handled on the tenth, the CR after the text.
      {"L=3 bytewise", Bytewise(abc), {9}, 1, 0},
      {"noise then frame", {"xyz" + abc}, {0}, 1, 0},
      // The search goes on from the last byte searched: a sync split after noise.
      {"noise, sync split", {"xyz" + abc.substr(0, 1), abc.substr(1)}, {1}, 1, 0},
      {"two frames, one handled", {abc + Frame("de", 2)}, {0}, 1, 0},
      {"sync and four bytes", {abc.substr(0, 6)}, {}, 0, 0},
      {"frame without its CR waits", {abc.substr(0, 9)}, {}, 0, 0},
      // Text bytes 3 to 5 "ACK" sit at offsets 8 to 10: taken for an acknowledgement.
      {"data frame read as ack", {Frame("xxACKyy", 3)}, {0}, 0, 1},
  };
  for (const auto& c : cases) {
    const Fed fed = Feed(c.chunks);
    EXPECT_EQ(fed.handled_after, c.handled_after) << c.name;
    EXPECT_EQ(fed.acks_sent, c.acks_sent) << c.name;
    EXPECT_EQ(fed.acks_handled, c.acks_handled) << c.name;
  }
}

TEST(FrameSearch, BufferIsEmptiedWhateverTheOutcome) {
  std::string bad = radio::BuildDataFrame("abc", 1);
  bad[4] = '\xfe';  // check bytes 27 FE no longer add up to 294
  EXPECT_EQ(Feed({"n" + bad + "\rtrailing"}).buffer, "");
  EXPECT_EQ(Feed({"n" + bad + "\rtrailing"}).acks_sent, 0);
  EXPECT_EQ(Feed({Frame("abc", 1) + "\xaa\x55"}).buffer, "");
}

TEST(FrameSearch, CapDropsOnlyBytesThatCannotStartAFrame) {
  // Noise without any sync never grows the buffer beyond the cap ...
  const Fed noise = Feed(std::vector<std::string>(20, std::string(1000, 'n')));
  EXPECT_LE(noise.buffer.size(), receive::kRxBufferCap);
  // ... a half sync at the very end survives the trimming ...
  std::vector<std::string> chunks(5, std::string(1000, 'n'));
  chunks.back() += '\xaa';
  chunks.push_back(Frame("abc", 1).substr(1));
  const Fed split = Feed(chunks);
  EXPECT_EQ(split.acks_sent, 1);
  // ... and a frame behind a mountain of noise is still found and handled.
  const Fed behind = Feed({std::string(9000, 'n'), Frame("hello", 4)});
  EXPECT_EQ(behind.acks_sent, 1);
  EXPECT_EQ(behind.handled_after, std::vector<int>{1});
}

}  // namespace
