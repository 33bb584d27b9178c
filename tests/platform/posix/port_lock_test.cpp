// UUCP lock files in a scratch lock directory: their names, their contents,
// stale ones replaced, and files others may place under a lock name (a FIFO, a
// symlink to another terminal) neither hang the program nor get read.

#include "platform/posix/port_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/errors.h"

namespace posix {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error. Opening a FIFO here would
// block until a writer came, so the FIFO test checks the file's type instead of its contents.
std::string Contents(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The pid is right-aligned in ten columns: pid 4321 gives six spaces, the four digits and a
// newline, 11 characters that fit the buffer with their terminating zero.
std::string OurLockText() {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  return text;
}

class PortLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    // The pid in the name keeps test processes that run side by side apart. A directory left by an
    // earlier run with the same pid is emptied before use, because some tests count what is in it.
    dir_ = fs::temp_directory_path() / ("linkchk-port-lock-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
    fs::remove_all(dir_);
  }

  // The lock file of the pty: LCK..pts_N.
  fs::path LockOf(const std::string& path) const {
    // For a symlink the last name is that of the terminal it leads to, after the link's own. The
    // pty's path has one name only: /dev/pts/5 gives LCK..pts_5.
    return dir_ / ("LCK.." + UucpLockNames(path).back());
  }

  // Runs `action` in a child process; false when it did not end within 5 s.
  static bool EndsSoon(const std::function<void()>& action) {
    // The action gets its own process because a blocked open() in this one would hang the whole
    // test run. The child drops exceptions, so a true result says only that the action ended, not
    // that it succeeded.
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        action();
      } catch (...) {
      }
      ::_exit(0);
    }
    // 500 turns of 10 ms make the 5 s. WNOHANG returns 0 while the child still runs; one that
    // never ends is killed and then reaped, so no zombie stays behind.
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  fs::path dir_;
};

TEST_F(PortLockTest, NamesAsOtherSerialProgramsFormThem) {
  fs::create_symlink(path_, dir_ / "radio");
  const std::string pts = "pts_" + fs::path(path_).filename().string();
  // A symlink yields two names, so a program that opened the port by either path finds the lock.
  // Below /dev the slashes become underscores; elsewhere only the last component counts. The paths
  // need not exist.
  const std::pair<std::string, std::vector<std::string>> kCases[] = {
      {path_, {pts}},
      {(dir_ / "radio").string(), {"radio", pts}},
      {"/dev/ttyUSB0", {"ttyUSB0"}},
      {"/dev/serial/by-id/usb-x", {"serial_by-id_usb-x"}},
      {"/tmp/nowhere/a", {"a"}},
  };
  for (const auto& [path, names] : kCases) EXPECT_EQ(UucpLockNames(path), names) << path;
}

TEST_F(PortLockTest, WritesTenDigitsAndANewlineAndRemovesThemAtTheEnd) {
  fs::create_symlink(path_, dir_ / "radio");
  {
    PortLock lock((dir_ / "radio").string(), dir_.string());
    EXPECT_EQ(Contents(LockOf(path_)), OurLockText());
    EXPECT_EQ(Contents(dir_ / "LCK..radio"), OurLockText());
    EXPECT_EQ(Contents(LockOf(path_)).size(), 11u);
  }
  EXPECT_FALSE(fs::exists(LockOf(path_)));
  EXPECT_FALSE(fs::exists(dir_ / "LCK..radio"));
  // Counting the entries also catches a leftover temporary, which the two checks by name would
  // miss.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1)
      << "only the symlink is left";
}

TEST_F(PortLockTest, ATemporaryLeftByAnEarlierRunWithOurPidIsReplaced) {
  // A crash between writing the temporary and removing it; in a container the
  // next run often has the same pid.
  std::ofstream(dir_ / ("LTMP.linkchk." + std::to_string(::getpid()))) << "left";
  {
    PortLock lock(path_, dir_.string());
    EXPECT_EQ(Contents(LockOf(path_)), OurLockText());
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(PortLockTest, LiveLocksRefuseStaleOnesAreReplaced) {
  std::ofstream(LockOf(path_)) << "2147483647\n";  // no such process
  {
    PortLock lock(path_, dir_.string());
    EXPECT_EQ(Contents(LockOf(path_)), OurLockText());
  }
  // The parent is sure to be another process and is normally alive while the test runs. Two spaces
  // instead of padding to ten columns show that the pid is read whatever its width.
  std::ofstream(LockOf(path_)) << "  " << ::getppid() << "\n";
  try {
    PortLock lock(path_, dir_.string());
    ADD_FAILURE() << "a live process's lock was ignored";
  } catch (const platform::PlatformError& e) {
    EXPECT_NE(
        std::string(e.what()).find(path_ + " is in use by process " + std::to_string(::getppid())),
        std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Contents(LockOf(path_)), "  " + std::to_string(::getppid()) + "\n") << "left alone";
}

TEST_F(PortLockTest, ALiveLockInAnyWritersFormRefusesAndIsLeftAlone) {
  const std::string pid = std::to_string(::getppid());
  // Pids on Linux have at most seven digits, so the unsigned subtraction cannot wrap.
  const std::string padded = std::string(10 - pid.size(), ' ') + pid;
  for (const std::string& text :
       {pid + std::string(10 - pid.size(), ' ') + "\n", pid + " \n", padded + "\r\n",
        "  " + pid + "  \n", padded + " minicom ann\n"}) {
    // Opening the stream truncates the file, so each turn starts from its own text although the
    // refused lock left the last one in place.
    std::ofstream(LockOf(path_)) << text;
    EXPECT_THROW(PortLock(path_, dir_.string()), platform::PlatformError) << text;
    EXPECT_EQ(Contents(LockOf(path_)), text) << "left alone";
  }
}

TEST_F(PortLockTest, ALockThatNamesNoPidRefusesTheLockFileNamed) {
  // Neither text gives a pid whose process could be looked up, so the lock counts as held, unlike
  // one that names a dead process.
  for (const std::string& text : {std::string(), std::string("ttyUSB0 in use\n")}) {
    std::ofstream(LockOf(path_)) << text;
    try {
      PortLock lock(path_, dir_.string());
      ADD_FAILURE() << "a lock that cannot be read was replaced: \"" << text << '"';
    } catch (const platform::PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find("lock file " + LockOf(path_).string()),
                std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("delete the lock file"), std::string::npos);
    }
    EXPECT_EQ(Contents(LockOf(path_)), text) << "left alone";
  }
}

TEST_F(PortLockTest, ADirectoryThatCannotBeWrittenLeavesTheFlockAlone) {
  PortLock lock(path_, (dir_ / "missing").string());
  // An exception from the constructor or from this call would fail the test: a missing lock
  // directory must not keep the port from being used.
  lock.Hold(slave_);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(PortLockTest, AFifoUnderTheLockNameNeitherHangsNorIsTaken) {
  ASSERT_EQ(::mkfifo(LockOf(path_).c_str(), 0600), 0);
  // Opening a FIFO to read blocks until a writer appears, so the child tries it first. The lock
  // taken in this process afterwards shows that the constructor does not throw either, which
  // EndsSoon would hide.
  EXPECT_TRUE(EndsSoon([&] { PortLock lock(path_, dir_.string()); }));
  PortLock lock(path_, dir_.string());
  EXPECT_TRUE(fs::is_fifo(LockOf(path_)));
}

TEST_F(PortLockTest, ASymlinkUnderTheLockNameIsNotFollowed) {
  // Another terminal with bytes waiting: reading the "lock file" would take them.
  int other_master = -1;
  int other_slave = -1;
  char other[256];
  ASSERT_EQ(::openpty(&other_master, &other_slave, other, nullptr, nullptr), 0);
  // The newline completes a line, so the terminal has all four bytes ready for a reader. They
  // would also pass for a lock file's pid.
  ASSERT_EQ(::write(other_master, "123\n", 4), 4);
  fs::create_symlink(other, LockOf(path_));
  EXPECT_TRUE(EndsSoon([&] { PortLock lock(path_, dir_.string()); }));
  {
    PortLock lock(path_, dir_.string());
    EXPECT_TRUE(fs::is_symlink(LockOf(path_)));
  }
  int waiting = 0;
  // FIONREAD counts the waiting bytes without taking them; fewer than four would mean that
  // something had read through the link.
  ASSERT_EQ(::ioctl(other_slave, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 4);
  // Checked again after the lock is gone: releasing it must not delete an entry it did not make.
  EXPECT_TRUE(fs::is_symlink(LockOf(path_)));
  ::close(other_master);
  ::close(other_slave);
}

}  // namespace
}  // namespace posix
