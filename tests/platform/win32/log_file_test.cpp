#include "platform/win32/log_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/errors.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogFile, AppendsLinesAndKeepsWhatWasThere) {
  const std::string path = testing::TempDir() + "linkchk-log-test.txt";
  std::remove(path.c_str());
  {
    win32::LogFile log(path);
    log.WriteLine("0.000 event start");
  }
  {
    win32::LogFile log(path);
    EXPECT_EQ(Contents(path), "0.000 event start\r\n");  // each line on disk at once
    log.WriteLine("1.500 event end");
  }
  EXPECT_EQ(Contents(path), "0.000 event start\r\n1.500 event end\r\n");
  std::remove(path.c_str());
}

TEST(LogFile, AFileThatCannotBeMadeIsNamed) {
  const std::string path = testing::TempDir() + "no-such-dir\\log.txt";
  try {
    win32::LogFile log(path);
    FAIL() << "opened " << path;
  } catch (const platform::PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot open log file " + path), std::string::npos)
        << e.what();
  }
}

// A named pipe of the test's own, with a small buffer; its server end is the
// log's reader.
class Pipe {
 public:
  explicit Pipe(const char* name)
      : name_(std::string("\\\\.\\pipe\\linkchk-") + name + "-" +
              std::to_string(GetCurrentProcessId())),
        server_(CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 4096, 4096, 0, nullptr)) {}
  ~Pipe() {
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  const std::string& name() const { return name_; }
  bool made() const { return server_ != INVALID_HANDLE_VALUE; }
  // Everything until the writer closes its end.
  std::string ReadAll() {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(server_, buffer, sizeof buffer, &got, nullptr) && got > 0)
      text.append(buffer, got);
    return text;
  }

 private:
  std::string name_;
  HANDLE server_;
};

TEST(LogFile, APipeGetsEveryLineInOrderWhileItsReaderReads) {
  Pipe pipe("read");
  ASSERT_TRUE(pipe.made()) << GetLastError();
  std::string expected;
  std::string read;
  std::optional<win32::LogFile> log;
  log.emplace(pipe.name(), 1 << 20);
  // Once the log has opened it: before, the pipe has no writer to read from.
  std::thread reader([&] { read = pipe.ReadAll(); });
  for (int i = 0; i < 500; ++i) {
    const std::string line = std::to_string(i) + ".000 event queued seq=1 length=10";
    log->WriteLine(line);
    expected += line + "\r\n";
  }
  EXPECT_EQ(log->Finish(std::chrono::seconds(10)), 0u);
  EXPECT_FALSE(log->problem());
  log.reset();  // its end of the pipe closed: the reader has it all
  reader.join();
  EXPECT_EQ(read, expected);
}

// A device other than a disk goes through the writer too, and is let go at the end.
TEST(LogFile, ADeviceTakesEveryLineThroughTheWriter) {
  win32::LogFile log("NUL", 1 << 20);
  for (int i = 0; i < 1000; ++i) log.WriteLine("0.000 event time-out");
  EXPECT_EQ(log.Finish(std::chrono::seconds(5)), 0u);
  EXPECT_FALSE(log.problem());
}

// A reader that opened the pipe and does not read: the station's writes never
// wait, the lines past the bound are dropped and counted, and Finish gives up
// within its limit.
TEST(LogFile, APipeWhoseReaderDoesNotReadNeverHoldsTheStation) {
  using std::chrono::steady_clock;
  Pipe pipe("stopped");
  ASSERT_TRUE(pipe.made()) << GetLastError();
  constexpr std::size_t kBound = 16 * 1024;
  constexpr int kLines = 2000;
  const std::string line(98, 'x');  // 100 bytes with its line end
  win32::LogFile log(pipe.name(), kBound);
  const auto start = steady_clock::now();
  for (int i = 0; i < kLines; ++i) log.WriteLine(line);
  const auto writing = steady_clock::now() - start;
  EXPECT_LT(writing, std::chrono::milliseconds(500));
  EXPECT_GT(log.dropped(), 0u);

  const auto finishing_from = steady_clock::now();
  const std::uint64_t dropped = log.Finish(std::chrono::milliseconds(300));
  const auto finishing = steady_clock::now() - finishing_from;
  EXPECT_GE(finishing, std::chrono::milliseconds(250));
  EXPECT_LT(finishing, std::chrono::milliseconds(1500));
  // What the pipe took is all that was not dropped: a few buffers' worth.
  EXPECT_LE(dropped, static_cast<std::uint64_t>(kLines));
  EXPECT_GE(dropped, static_cast<std::uint64_t>(kLines) - (kBound + 64 * 1024) / 100);
  EXPECT_FALSE(log.problem());
  log.WriteLine(line);  // past Finish: nothing, and no wait
  EXPECT_EQ(log.dropped(), dropped);
}

}  // namespace
