// The log's writer: a regular file gets every line in order; a FIFO whose reader
// has stopped neither holds WriteLine nor the end for more than the time given,
// and what it did not take is counted; a full disk stops the log, uncounted.

#include "platform/posix/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace posix {
namespace {

namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("linkchk-log-file-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Line(int n) { return "12.345 rx bytes=1: " + std::to_string(n); }

  fs::path dir_;
};

TEST_F(LogFileTest, ARegularFileGetsEveryLineInOrder) {
  const fs::path path = dir_ / "run.log";
  std::ofstream(path) << "earlier run\n";
  std::string expected = "earlier run\n";
  {
    LogFile log(path.string(), 64);  // full after two lines
    for (int n = 0; n < 3000; ++n) {
      log.WriteLine(Line(n));
      expected += Line(n) + "\n";
    }
    EXPECT_EQ(log.Finish(kLogFlushTime), 0u);
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), expected);
}

TEST_F(LogFileTest, AStoppedReaderHoldsNeitherTheLinesNorTheEnd) {
  const fs::path path = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // A reader that never reads, with the smallest pipe there is.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  const int lines = 2000;  // about 60 KB: far more than the pipe and the queue hold
  std::uint64_t dropped = 0;
  {
    LogFile log(path.string(), 16 * 1024);
    for (int n = 0; n < lines; ++n) log.WriteLine(Line(n));
    EXPECT_GT(log.dropped(), 0u) << "the queue took everything";
    dropped = log.Finish(std::chrono::milliseconds(100));
    log.WriteLine("after the end");
  }
  // What the pipe holds is the log's first lines, whole, in order; every other
  // line is counted as dropped.
  std::string taken(1 << 16, '\0');
  const ssize_t size = ::read(reader, taken.data(), taken.size());
  ASSERT_GT(size, 0);
  taken.resize(static_cast<std::size_t>(size));
  ::close(reader);
  std::string expected;
  int whole = 0;
  while (expected.size() + Line(whole).size() + 1 <= taken.size()) expected += Line(whole++) + "\n";
  EXPECT_EQ(taken.substr(0, expected.size()), expected);
  EXPECT_EQ(static_cast<std::uint64_t>(whole) + dropped, static_cast<std::uint64_t>(lines));
}

TEST_F(LogFileTest, AFullDiskStopsTheLogAndDropsNothing) {
  LogFile log("/dev/full");
  log.WriteLine(Line(1));
  log.WriteLine(Line(2));
  EXPECT_EQ(log.Finish(kLogFlushTime), 0u);
  EXPECT_EQ(log.problem(), "cannot write log file /dev/full: No space left on device");
}

}  // namespace
}  // namespace posix
