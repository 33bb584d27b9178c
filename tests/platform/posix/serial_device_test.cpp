#include "platform/posix/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "platform/line_settings.h"
#include "platform/posix/port_lock.h"

namespace posix {
namespace {

namespace fs = std::filesystem;

const platform::LineSettings kReceive = platform::ParseOptionString("COM1:1200,n,8,1,DS0,RS,ME");

// A pty pair: the device under test is the slave, the test plays the other end.
class SerialDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    // The process id in the name keeps test processes that run side by side out of each other's
    // lock files.
    lock_dir_ = fs::temp_directory_path() / ("linkchk-lock-" + std::to_string(::getpid()));
    fs::create_directories(lock_dir_);
  }
  void TearDown() override {
    // A test may have closed the master already and set it to -1.
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
    fs::remove_all(lock_dir_);
  }

  // A pty has no modem-control lines, so the constructor refuses it unless ignore_dsr is set. The
  // lock directory is the fixture's own, which keeps the system's real locks out of the result.
  SerialDeviceOptions Options() const {
    SerialDeviceOptions options;
    options.ignore_dsr = true;
    options.lock_dir = lock_dir_.string();
    return options;
  }

  // Writes the pid right-aligned in ten characters with a line end, the text form of UUCP locks:
  // 1234 gets six blanks before it, 2147483647 none. The name comes from the first of the port's
  // lock names.
  void WriteLockFile(long pid) const {
    std::ofstream(lock_dir_ / ("LCK.." + UucpLockNames(path_).front()))
        << std::string(10 - std::to_string(pid).size(), ' ') << pid << "\n";
  }

  // ASSERT_EQ needs a function that returns void, and its failure leaves Send alone: the calling
  // test runs on to its own checks.
  void Send(std::string_view bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the other end has received, once `count` bytes are there (or after 5 s).
  std::string Receive(std::size_t count) const {
    std::string got;
    // One read may return just part of the bytes, so they are gathered until the count is reached.
    // Surplus bytes that came with the last read stay in the result and make a comparison fail.
    while (got.size() < count) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 5000) <= 0) break;
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Waits (at most 5 s) until the device holds `count` received bytes.
  static std::size_t AwaitWaiting(SerialDevice& device, std::size_t count) {
    for (int turn = 0; turn < 500 && device.BytesWaiting() < count; ++turn) {
      pollfd ready{device.fd(), POLLIN, 0};
      ::poll(&ready, 1, 10);
    }
    return device.BytesWaiting();
  }

  // Gives the message of a PlatformError, or a placeholder that no search matches when nothing was
  // thrown. Exceptions of other types pass through and fail the test.
  static std::string ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const platform::PlatformError& error) {
      return error.what();
    }
    return "(no PlatformError)";
  }

  int master_ = -1;
  // Stays open for the whole test, so the master sees no hang-up when the device lets go of its
  // own descriptor.
  int slave_ = -1;
  std::string path_;
  fs::path lock_dir_;
};

TEST_F(SerialDeviceTest, PtyIsRefusedWithoutIgnoreDsr) {
  auto options = Options();
  options.ignore_dsr = false;
  const std::string error = ErrorOf([&] { SerialDevice device(path_, options); });
  EXPECT_NE(error.find(path_ + " has no modem-control lines"), std::string::npos) << error;
  EXPECT_NE(error.find("--ignore-dsr"), std::string::npos) << error;
}

TEST_F(SerialDeviceTest, NotATerminalIsRefused) {
  const std::string error = ErrorOf([&] { SerialDevice device("/dev/null", Options()); });
  EXPECT_NE(error.find("/dev/null is not a serial device"), std::string::npos) << error;
  const std::string missing = ErrorOf([&] { SerialDevice device("/dev/no-such-tty", Options()); });
  EXPECT_NE(missing.find("cannot open /dev/no-such-tty: No such file"), std::string::npos)
      << missing;
}

TEST_F(SerialDeviceTest, WriteReachesTheOtherEndByteForByte) {
  SerialDevice device(path_, Options());
  EXPECT_FALSE(device.HasModemLines());
  EXPECT_EQ(device.Describe(), path_);
  EXPECT_FALSE(device.DsrIsOn());
  device.Open(platform::ParseOptionString("COM1:115200,N,8,1,DS0,ME"));
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  every_byte += "\r";
  device.Write(every_byte);
  EXPECT_EQ(Receive(every_byte.size()), every_byte);
}

// A pty has no modem lines: nothing is keyed, and its other end has the bytes
// at once. A write that waited their line time would keep this end deaf while
// the far end answers (on a line with modem lines the write lasts at least the
// line time: tests/e2e/modem_stop_test.sh, tests/vm).
TEST_F(SerialDeviceTest, WriteOnALineWithoutModemLinesDoesNotWaitItsLineTime) {
  SerialDevice device(path_, Options());
  device.Open(kReceive);
  const auto start = std::chrono::steady_clock::now();
  device.Write(std::string(120, 'z'));  // 1200 bits at 1200 bit/s
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds{900});
  EXPECT_EQ(Receive(120), std::string(120, 'z'));
}

TEST_F(SerialDeviceTest, ReadsWhatArrivesAndCloseDiscardsUnreadInput) {
  SerialDevice device(path_, Options());
  device.Open(kReceive);
  // The length is given because the NUL would end the string after "hel". NUL, 0xFF, CR and LF are
  // bytes that a terminal's input processing can change, mark or wait for.
  const std::string odd_bytes("hel\x00\xff\r\n", 7);
  Send(odd_bytes);
  ASSERT_EQ(AwaitWaiting(device, 7), 7u);
  EXPECT_EQ(device.Read(7), odd_bytes);
  EXPECT_EQ(device.BytesWaiting(), 0u);

  Send("stale");
  ASSERT_EQ(AwaitWaiting(device, 5), 5u);
  device.Close();
  EXPECT_EQ(device.BytesWaiting(), 0u);
  // If "stale" had survived the close, Read(3) would return "sta" instead of "new".
  device.Open(kReceive);
  Send("new");
  ASSERT_EQ(AwaitWaiting(device, 3), 3u);
  EXPECT_EQ(device.Read(3), "new");
}

TEST_F(SerialDeviceTest, AQuietPollSparesOneLookOnly) {
  SerialDevice device(path_, Options());
  device.Open(kReceive);
  Send("late");
  ASSERT_EQ(AwaitWaiting(device, 4), 4u);
  // Bytes that came after the poll saw none are seen by the look after the
  // one it spared.
  device.SetNothingWaiting(true);
  EXPECT_EQ(device.BytesWaiting(), 0u);
  EXPECT_EQ(device.BytesWaiting(), 4u);
}

TEST_F(SerialDeviceTest, SecondUserOfThePortIsRefused) {
  // Neither device is opened with line settings: constructing the first is enough to hold the
  // port.
  SerialDevice first(path_, Options());
  const std::string error = ErrorOf([&] { SerialDevice second(path_, Options()); });
  EXPECT_NE(error.find(path_ + " is in use"), std::string::npos) << error;
}

TEST_F(SerialDeviceTest, UucpLockOfALiveProcessRefusesAStaleOneDoesNot) {
  WriteLockFile(2147483647);  // no such process
  { SerialDevice device(path_, Options()); }
  // Our own pid could only be left from an earlier run that had it: another's counts.
  WriteLockFile(::getppid());
  const std::string error = ErrorOf([&] { SerialDevice device(path_, Options()); });
  EXPECT_NE(error.find("in use by process " + std::to_string(::getppid())), std::string::npos)
      << error;
}

TEST_F(SerialDeviceTest, WriteThatNobodyTakesTimesOut) {
  auto options = Options();
  options.write_slack = std::chrono::milliseconds{50};
  SerialDevice device(path_, options);
  // The allowed time is the bytes' time on the line plus the slack: 1000 bytes of 10 bits at
  // 115200 baud take 87 ms, and 50 more make the 137 ms expected below. At 1200 baud the same
  // write would have over 8 s.
  device.Open(platform::ParseOptionString("COM1:115200,N,8,1,DS0,ME"));
  // Fill the pty's buffer from our own end, which nobody reads either.
  const int filler = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  // The pty frees room a moment after refusing a write; full is when no room comes back.
  for (pollfd room{filler, POLLOUT, 0}; ::poll(&room, 1, 50) > 0;) {
    // The filler is non-blocking, so a write to a full pty returns -1 and ends this loop instead
    // of hanging the test. The poll outside then tells whether room has come back.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
  }
  ::close(filler);
  const std::string error = ErrorOf([&] { device.Write(std::string(1000, 'y')); });
  EXPECT_NE(error.find(path_ + " did not take the bytes within 137 ms"), std::string::npos)
      << error;
}

TEST_F(SerialDeviceTest, OtherEndClosedFailsReadAndWrite) {
  SerialDevice device(path_, Options());
  device.Open(kReceive);
  ::close(master_);
  // Keeps TearDown from closing the same number again, which might by then belong to another file.
  master_ = -1;
  for (const auto& action : std::initializer_list<std::function<void()>>{
           [&] { device.BytesWaiting(); },
           [&] { device.Read(1); },
           [&] { device.Write("x"); },
       }) {
    const std::string error = ErrorOf(action);
    EXPECT_NE(error.find(path_ + " failed: Input/output error (device unplugged?)"),
              std::string::npos)
        << error;
  }
}

}  // namespace
}  // namespace posix
