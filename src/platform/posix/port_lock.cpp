#include "platform/posix/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/errors.h"

namespace posix {
namespace {

platform::PlatformError Error(const std::string& text) {
  return platform::PlatformError(text);
}

// The pid a UUCP lock file names: ten ASCII digits by convention, or a binary int from
// older programs. 0 when the file holds neither.
pid_t LockFilePid(const std::string& lock_path) {
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[64];
  const ssize_t size = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (size <= 0) return 0;
  buffer[size] = '\0';
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(buffer, &end, 10);
  if (end != buffer && errno == 0 && pid > 0 && pid <= INT_MAX) return static_cast<pid_t>(pid);
  if (size == sizeof(int)) {
    int binary = 0;
    std::memcpy(&binary, buffer, sizeof binary);
    if (binary > 0) return binary;
  }
  return 0;
}

// Lock files are named after the device itself, not after a symlink to it.
std::string LockName(const std::string& path) {
  std::error_code error;
  const auto real = std::filesystem::canonical(path, error);
  return (error ? std::filesystem::path(path) : real).filename().string();
}

void CheckUucpLock(const std::string& path, const std::string& lock_dir) {
  const std::string lock_path = lock_dir + "/LCK.." + LockName(path);
  const pid_t pid = LockFilePid(lock_path);
  if (pid <= 0) return;
  // A lock left behind by a process that has ended does not count.
  if (::kill(pid, 0) == 0 || errno == EPERM) {
    throw Error(path + " is in use by process " + std::to_string(pid) + " (lock file " + lock_path +
                "); end that program first, or delete the lock file if no program " +
                "is using the port");
  }
}

}  // namespace

PortLock::PortLock(std::string path, std::string lock_dir)
    : path_(std::move(path)), lock_dir_(std::move(lock_dir)) {
  CheckUucpLock(path_, lock_dir_);
}

void PortLock::Hold(int fd) const {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK) {
    throw Error(path_ + " is in use by another program (it holds the port's lock); end that " +
                "program first");
  }
  throw Error("cannot lock " + path_ + ": " + std::strerror(errno));
}

}  // namespace posix
