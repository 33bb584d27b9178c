// The channel between processes: its private directory, the stations'
// sockets, and two real-time modems talking through them.

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/errors.h"
#include "sim/posix/channel_socket.h"
#include "sim/posix/monotonic_modem_clock.h"
#include "sim/posix/realtime_modem.h"
#include "sim/posix/sim_dir.h"
#include "sim/sequence_gaps.h"
#include "sim/wire.h"

namespace sim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh LINKCHK_SIM_DIR for each test.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/linkchk-sim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    base_ = root_ + "/sim";
    ::setenv("LINKCHK_SIM_DIR", base_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("LINKCHK_SIM_DIR");
    fs::remove_all(root_);
  }
  // A socket bound at `path` and closed without removing it: what a killed
  // station leaves behind.
  static void LeaveStaleSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  std::string root_;
  std::string base_;
};

TEST_F(ChannelTest, DirectoriesArePrivate) {
  EXPECT_EQ(PrepareChannelDir("lab"), base_ + "/lab");
  for (const std::string& dir : {base_, base_ + "/lab"}) {
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
  }
  ::chmod((base_ + "/lab").c_str(), 0750);
  EXPECT_THROW(PrepareChannelDir("lab"), platform::PlatformError);
  { std::ofstream(base_ + "/file") << "x"; }
  EXPECT_THROW(PrepareChannelDir("file"), platform::PlatformError);
  EXPECT_THROW(PrepareChannelDir("../up"), std::invalid_argument);
  ::chmod(base_.c_str(), 0755);
  EXPECT_THROW(PrepareChannelDir("other"), platform::PlatformError);
}

TEST_F(ChannelTest, NamesInUseStaleSocketsAndCleanUp) {
  const std::string dir = PrepareChannelDir("c");
  {
    ChannelSocket a("c", "A");
    EXPECT_THROW(ChannelSocket("c", "A"), platform::PlatformError);  // live
    LeaveStaleSocket(dir + "/B");
    ChannelSocket b("c", "B");  // takes the stale name over
    LeaveStaleSocket(dir + "/C");
    a.SendToOthers("hello");
    EXPECT_FALSE(fs::exists(dir + "/C"));  // found stale and removed
    EXPECT_EQ(b.Receive(), "hello");
    EXPECT_FALSE(a.Receive());  // not to itself
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 5000) == 1;
}

TEST_F(ChannelTest, TwoRealTimeModemsTalk) {
  RealTimeModem a({"c", "A", {}, 1});
  RealTimeModem b({"c", "B", {}, 1});
  platform::LineSettings rx;
  rx.rts_on = false;
  platform::LineSettings tx;
  b.port().Open(rx);
  EXPECT_TRUE(b.port().DsrIsOn());

  a.port().Open(tx);
  ASSERT_TRUE(WaitReadable(b.dsr_wake_fd()));  // the carrier is up
  EXPECT_FALSE(b.port().DsrIsOn());
  a.port().Write("hi\r");
  ASSERT_TRUE(WaitReadable(b.serial_wake_fd()));
  std::string received;
  while (received.size() < 3 && WaitReadable(b.serial_wake_fd())) {
    received += b.port().Read(b.port().BytesWaiting());
  }
  EXPECT_EQ(received, "hi\r");
  a.port().Open(rx);
  ASSERT_TRUE(WaitReadable(b.dsr_wake_fd()));  // on again after the hold
  EXPECT_TRUE(b.port().DsrIsOn());
}

// Waits up to 5 s for `condition`.
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(10ms);
  return condition();
}

// A station that keys up and then dies without a key-down, its socket left
// behind as by kill -9, or removed as by a clean exit: the others' DSR comes
// back at once, not only at the transmit time-out.
TEST_F(ChannelTest, AStationGoneWhileKeyedReleasesTheChannel) {
  for (bool socket_left : {true, false}) {
    RealTimeModem b({"c", "B", {}, 1});
    platform::LineSettings rx;
    rx.rts_on = false;
    b.port().Open(rx);
    {
      ChannelSocket ghost("c", "GHOST");
      ghost.SendToOthers(EncodeAirEvent({AirEventKind::kKeyUp, "GHOST", MonotonicNow(), {}}));
      ASSERT_TRUE(WaitReadable(b.dsr_wake_fd()));
      EXPECT_FALSE(b.port().DsrIsOn());
      if (socket_left) {
        LeaveStaleSocket(ghost.path() + ".tmp");
        ::rename((ghost.path() + ".tmp").c_str(), ghost.path().c_str());
      }
    }
    const TimePoint gone = MonotonicNow();
    ASSERT_TRUE(WaitReadable(b.dsr_wake_fd()));
    EXPECT_TRUE(b.port().DsrIsOn());
    EXPECT_LT(MonotonicNow() - gone, kTransmitTimeOut / 2) << "socket left: " << socket_left;
  }
}

TEST_F(ChannelTest, DatagramsThatAreNoUsableEventAreDroppedAndCounted) {
  RealTimeModem b({"c", "B", {}, 1});
  ChannelSocket flooder("c", "F");
  const TimePoint now = MonotonicNow();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::string datagrams[] = {
      "LKS1 not an event",
      EncodeAirEvent({AirEventKind::kKeyUp, "F", TimePoint{max}, {}}),
      EncodeAirEvent({AirEventKind::kBytes, "F", TimePoint{max - 1000}, "abc"}),
      EncodeAirEvent({AirEventKind::kKeyUp, "F", now - 1h, {}}),
  };
  for (const std::string& d : datagrams) flooder.SendToOthers(d);
  EXPECT_TRUE(Eventually([&] { return b.DroppedDatagrams() == std::size(datagrams); }))
      << b.DroppedDatagrams();
  EXPECT_TRUE(b.port().DsrIsOn());
}

// A station's socket queues only a few datagrams. One whose thread takes
// them late still gets every one; one that takes none is waited for once,
// briefly, and then what it misses is counted, not silently lost.
TEST_F(ChannelTest, AFullQueueIsWaitedForBrieflyAndMissesAreCounted) {
  ChannelSocket sender("c", "S");
  ChannelSocket late("c", "LATE");
  ChannelSocket asleep("c", "ASLEEP");
  constexpr int kSent = 60;  // several times the kernel's default queue
  int received = 0;
  std::thread reader([&] {
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < 500 && received < kSent; ++i) {
      while (late.Receive()) ++received;
      std::this_thread::sleep_for(1ms);
    }
  });
  const TimePoint start = MonotonicNow();
  for (int i = 0; i < kSent; ++i) {
    sender.SendToOthers(EncodeAirEvent(
        {AirEventKind::kKeyUp, "S", MonotonicNow(), {}, static_cast<std::uint32_t>(i)}));
  }
  const Duration took = MonotonicNow() - start;
  reader.join();
  EXPECT_EQ(received, kSent);
  int queued = 0;
  while (asleep.Receive()) ++queued;
  EXPECT_GT(queued, 0);
  EXPECT_EQ(sender.SendsDropped(), static_cast<std::uint64_t>(kSent - queued));
  // Waited for once, not for every datagram it missed.
  EXPECT_LT(took, 20 * ChannelSocket::kSendPatience);
}

// What the receiving side makes of the senders' numbers: a skip is a loss,
// a step back a station started again, numbers wrap.
TEST(SequenceGaps, SkipsAreMissedEvents) {
  struct Step {
    const char* station;
    std::uint32_t sequence;
    std::uint32_t missed;
  };
  const Step steps[] = {
      {"A", 7, 0},  // first heard: nothing known before
      {"A", 8, 0},          {"A", 11, 2}, {"B", 0, 0},
      {"A", 3, 0},  // started again under the same name
      {"A", 4, 0},          {"B", 1, 0},  {"C", 0xfffffffe, 0},
      {"C", 0xffffffff, 0}, {"C", 1, 1},  // wrapped, 0 missed on the way
  };
  SequenceGaps gaps;
  std::uint64_t total = 0;
  for (const Step& step : steps) {
    EXPECT_EQ(gaps.Note(step.station, step.sequence), step.missed)
        << step.station << " " << step.sequence;
    total += step.missed;
  }
  EXPECT_EQ(gaps.missed(), total);
}

}  // namespace
}  // namespace sim
