// The simulator's channel between processes on Windows: loopback UDP, a
// file for each station and the channel's key.

#include "sim/win32/channel_socket.h"

// winsock2.h before windows.h.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "sim/win32/sim_dir.h"

namespace {

namespace fs = std::filesystem;

// A simulator directory of the test's own.
class ChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("linkchk-sim-" + std::to_string(GetCurrentProcessId()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    _putenv_s("LINKCHK_SIM_DIR", dir_.string().c_str());
  }
  void TearDown() override {
    _putenv_s("LINKCHK_SIM_DIR", "");
    fs::remove_all(dir_);
  }

  // Waits up to a second for the next datagram.
  static std::optional<std::string> Next(sim::ChannelSocket& socket) {
    for (int i = 0; i < 100; ++i) {
      if (auto d = socket.Receive()) return d;
      WaitForSingleObject(socket.event(), 10);
    }
    return std::nullopt;
  }

  fs::path dir_;
};

TEST_F(ChannelTest, EveryOtherStationHearsADatagram) {
  sim::ChannelSocket a("ch", "A");
  sim::ChannelSocket b("ch", "B");
  sim::ChannelSocket c("ch", "C");
  sim::ChannelSocket elsewhere("other", "D");
  a.SendToOthers("hello");
  EXPECT_EQ(Next(b), "hello");
  EXPECT_EQ(Next(c), "hello");
  EXPECT_EQ(a.Receive(), std::nullopt);  // not to itself
  EXPECT_EQ(elsewhere.Receive(), std::nullopt);
}

TEST_F(ChannelTest, ADatagramWithoutTheChannelKeyIsDropped) {
  sim::ChannelSocket a("ch", "A");
  sim::ChannelSocket b("ch", "B");
  // Any local program can reach the port: it sends something without the key.
  SOCKET outsider = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(b.port());
  const std::string forged = "0123456789abcdefB 0 bytes 41";
  sendto(outsider, forged.data(), static_cast<int>(forged.size()), 0,
         reinterpret_cast<sockaddr*>(&address), sizeof address);
  closesocket(outsider);
  a.SendToOthers("real");
  EXPECT_EQ(Next(b), "real");
  EXPECT_EQ(b.Receive(), std::nullopt);
}

TEST_F(ChannelTest, ALiveNameIsRefusedAndADeadOneTakenOver) {
  {
    sim::ChannelSocket a("ch", "A");
    EXPECT_THROW(sim::ChannelSocket("ch", "A"), platform::PlatformError);
  }
  // A station that died left its file behind: nothing holds it open.
  const fs::path stale = dir_ / "ch" / "B";
  std::FILE* file = std::fopen(stale.string().c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("1", file);
  std::fclose(file);
  sim::ChannelSocket a("ch", "A");
  EXPECT_TRUE(a.StationPresent("A"));
  EXPECT_FALSE(a.StationPresent("nobody"));
  EXPECT_FALSE(a.StationPresent("..\\A"));
  a.SendToOthers("x");  // finds B dead and removes it
  EXPECT_FALSE(fs::exists(stale));
  sim::ChannelSocket b("ch", "B");
  EXPECT_TRUE(a.StationPresent("B"));
}

TEST_F(ChannelTest, AStationThatDiedIsNoLongerPresent) {
  sim::ChannelSocket a("ch", "A");
  const fs::path stale = dir_ / "ch" / "C";
  std::FILE* file = std::fopen(stale.string().c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_FALSE(a.StationPresent("C"));
  EXPECT_FALSE(fs::exists(stale));
}

TEST_F(ChannelTest, NamesAndDirectoriesAreChecked) {
  EXPECT_THROW(sim::ChannelSocket("ch", "..\\evil"), std::invalid_argument);
  EXPECT_THROW(sim::ChannelSocket("a/b", "A"), std::invalid_argument);
  // Something that is not a directory where the channel should be.
  fs::create_directories(dir_);
  std::FILE* file = std::fopen((dir_ / "taken").string().c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_THROW(sim::ChannelSocket("taken", "A"), platform::PlatformError);
}

}  // namespace
