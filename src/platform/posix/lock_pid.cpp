#include "platform/posix/lock_pid.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace posix {

namespace {

constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr long kMaxPid = 0x7FFFFFFF;

std::optional<pid_t> DecimalPid(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && IsBlank(bytes[at])) ++at;
  const char* first = bytes.data() + at;
  const char* last = bytes.data() + bytes.size();
  // from_chars takes a sign; a lock never has one.
  if (first == last || *first < '0' || *first > '9') return std::nullopt;
  long pid = 0;
  const auto [end, error] = std::from_chars(first, last, pid);
  if (error != std::errc{}) return std::nullopt;
  // After the digits only a blank (and then anything: a name, a user) or nothing.
  if (end != last && !IsBlank(*end)) return std::nullopt;
  if (pid <= 0 || pid > kMaxPid) return std::nullopt;
  return static_cast<pid_t>(pid);
}

}  // namespace

std::optional<pid_t> PidOfLock(std::string_view bytes) {
  if (auto pid = DecimalPid(bytes)) return pid;
  if (bytes.size() == sizeof(std::int32_t)) {
    std::int32_t binary = 0;
    std::memcpy(&binary, bytes.data(), sizeof binary);
    if (binary > 0) return static_cast<pid_t>(binary);
  }
  return std::nullopt;
}

LockVerdict JudgeLock(std::string_view bytes, pid_t own_pid,
                      const std::function<bool(pid_t)>& process_exists) {
  const auto pid = PidOfLock(bytes);
  if (!pid) return {LockVerdict::Kind::kUnreadable, 0};
  // Our own pid can only be a lock left by an earlier run that had it.
  if (*pid == own_pid || !process_exists(*pid)) return {LockVerdict::Kind::kStale, *pid};
  return {LockVerdict::Kind::kLive, *pid};
}

}  // namespace posix
