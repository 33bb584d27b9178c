// The pid in a lock file's bytes, in every form serial programs write, and the
// verdict on it: live, stale, or unreadable (left alone, the port refused).

#include "platform/posix/lock_pid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace posix {
namespace {

std::string Binary(std::int32_t pid) {
  std::string bytes(sizeof pid, '\0');
  std::memcpy(bytes.data(), &pid, sizeof pid);
  return bytes;
}

TEST(LockPid, ReadsEveryFormItsWritersUse) {
  const struct {
    std::string bytes;
    std::optional<pid_t> pid;
  } kCases[] = {
      {"      4711\n", 4711},              // %10d\n, the usual
      {"4711      \n", 4711},              // %-10d\n
      {"4711 \n", 4711},                   // %d \n
      {"      4711\r\n", 4711},            // %10d\r\n
      {"  4711  \n", 4711},                // "  %d  \n"
      {"      4711 minicom ann\n", 4711},  // %10d name user\n
      {"\t4711\t\n", 4711},
      {"4711", 4711},
      {Binary(4711), 4711},  // the binary int of older programs
      {"2147483647\n", 2147483647},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"   \r\n", std::nullopt},
      {"4711x\n", std::nullopt},  // digits run into text
      {"pid 4711\n", std::nullopt},
      {"         0\n", std::nullopt},
      {"        -1\n", std::nullopt},  // never a process group to signal
      {"+4711\n", std::nullopt},
      {"2147483648\n", std::nullopt},
      {"99999999999999999999\n", std::nullopt},
      {Binary(0), std::nullopt},
      {Binary(-5), std::nullopt},
      {std::string("\0\0\0\0\0", 5), std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PidOfLock(c.bytes), c.pid) << '"' << c.bytes << '"';
  }
}

TEST(LockPid, StaleOnlyWhenItsProcessIsGoneOrIsUs) {
  const auto only_4711_lives = [](pid_t pid) { return pid == 4711; };
  const struct {
    std::string bytes;
    LockVerdict::Kind kind;
    pid_t pid;
  } kCases[] = {
      {"      4711\r\n", LockVerdict::Kind::kLive, 4711},
      {"      4712\n", LockVerdict::Kind::kStale, 4712},
      {"      1000\n", LockVerdict::Kind::kStale, 1000},  // our own, from an earlier run
      {"garbage\n", LockVerdict::Kind::kUnreadable, 0},
      {"", LockVerdict::Kind::kUnreadable, 0},
  };
  for (const auto& c : kCases) {
    const LockVerdict verdict = JudgeLock(c.bytes, 1000, only_4711_lives);
    EXPECT_EQ(verdict.kind, c.kind) << c.bytes;
    EXPECT_EQ(verdict.pid, c.pid) << c.bytes;
  }
}

}  // namespace
}  // namespace posix
