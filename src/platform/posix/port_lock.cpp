#include "platform/posix/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "os/posix/unique_fd.h"
#include "platform/errors.h"
#include "platform/posix/lock_pid.h"

#ifndef LINKCHK_LOCK_DIR
#define LINKCHK_LOCK_DIR "/var/lock"
#endif

namespace posix {
namespace {

platform::PlatformError Error(const std::string& text) {
  return platform::PlatformError(text);
}

// What stands under a lock name.
struct LockFile {
  enum class Kind { kMissing, kNoLock, kStale, kLive, kUnreadable };
  Kind kind = Kind::kMissing;
  pid_t pid = 0;
};

bool ProcessExists(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

LockFile Look(const std::string& lock_path) {
  const UniqueFd fd(
      ::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return {errno == ENOENT ? LockFile::Kind::kMissing : LockFile::Kind::kNoLock, 0};
  struct stat status {};
  char bytes[128];  // a pid and the words some programs put after it
  ssize_t size = -1;
  if (::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode)) {
    size = ::read(fd.get(), bytes, sizeof bytes);
  }
  if (size < 0) return {LockFile::Kind::kNoLock, 0};
  const LockVerdict verdict =
      JudgeLock(std::string_view(bytes, static_cast<std::size_t>(size)), ::getpid(), ProcessExists);
  switch (verdict.kind) {
    case LockVerdict::Kind::kLive:
      return {LockFile::Kind::kLive, verdict.pid};
    case LockVerdict::Kind::kStale:
      return {LockFile::Kind::kStale, verdict.pid};
    case LockVerdict::Kind::kUnreadable:
      break;
  }
  return {LockFile::Kind::kUnreadable, 0};
}

// The name minicom and its kin give a device's lock file.
std::string UucpName(const std::string& path) {
  constexpr std::string_view kDev = "/dev/";
  if (path.starts_with(kDev) && path.size() > kDev.size()) {
    std::string rest = path.substr(kDev.size());
    std::replace(rest.begin(), rest.end(), '/', '_');
    return rest;
  }
  return std::filesystem::path(path).filename().string();
}

[[noreturn]] void InUse(const std::string& path, const std::string& lock_path, pid_t pid) {
  throw Error(path + " is in use by process " + std::to_string(pid) + " (lock file " + lock_path +
              "); end that program first, or delete the lock file if no program " +
              "is using the port");
}

[[noreturn]] void Unreadable(const std::string& path, const std::string& lock_path) {
  throw Error(path + " may be in use: its lock file " + lock_path +
              " names no process linkchk can read; delete the lock file if no program " +
              "is using the port");
}

// A lock that keeps us off the port, whatever the rest.
void RefuseIfHeld(const std::string& path, const std::string& lock_path, const LockFile& lock) {
  if (lock.kind == LockFile::Kind::kLive) InUse(path, lock_path, lock.pid);
  if (lock.kind == LockFile::Kind::kUnreadable) Unreadable(path, lock_path);
}

// What a lock file of ours holds: our pid in ten digits and a newline.
std::string PidText() {
  char text[16];
  const int size = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  return std::string(text, static_cast<std::size_t>(size));
}

bool WriteAll(int fd, const std::string& text) {
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// A file of ours holding what a lock file holds, written whole before it is
// linked under each lock name, so that a reader never finds a lock of ours
// empty. One file for all the names, removed when this goes.
class LockText {
 public:
  explicit LockText(const std::string& lock_dir)
      : path_(lock_dir + "/LTMP.linkchk." + std::to_string(::getpid())) {
    UniqueFd fd = Create();
    if (!fd && errno == EEXIST) {
      ::unlink(path_.c_str());  // left by an earlier run that had our pid
      fd = Create();
    }
    if (!fd) {
      path_.clear();
      return;
    }
    const bool written = WriteAll(fd.get(), PidText());
    if (::close(fd.Release()) != 0 || !written) {
      ::unlink(path_.c_str());
      path_.clear();
    }
  }
  ~LockText() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  LockText(const LockText&) = delete;
  LockText& operator=(const LockText&) = delete;

  // Whether there is a file to link: none where the directory cannot be written.
  bool made() const { return !path_.empty(); }

  // link(2) of the file to `lock_path`, with its errno.
  bool LinkTo(const std::string& lock_path) const {
    return ::link(path_.c_str(), lock_path.c_str()) == 0;
  }

 private:
  UniqueFd Create() const {
    return UniqueFd(::open(
        path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  }

  std::string path_;
};

// Takes one lock name with `text`; false where it was left to the flock.
bool TakeName(const std::string& device, const std::string& lock_path, const LockText& text) {
  // A stale lock is replaced; tried again only a few times, in case another
  // program replaces it at the same moment.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (text.LinkTo(lock_path)) return true;
    if (errno != EEXIST) return false;
    const LockFile lock = Look(lock_path);
    RefuseIfHeld(device, lock_path, lock);
    // Whatever is no lock file (a FIFO, a symlink) is left alone.
    if (lock.kind != LockFile::Kind::kStale || ::unlink(lock_path.c_str()) != 0) return false;
  }
  return false;
}

}  // namespace

std::string LockDirectory() {
  const char* dir = std::getenv("LINKCHK_LOCK_DIR");
  return dir != nullptr && *dir != '\0' ? dir : LINKCHK_LOCK_DIR;
}

std::vector<std::string> UucpLockNames(const std::string& path) {
  std::vector<std::string> names{UucpName(path)};
  std::error_code error;
  const auto real = std::filesystem::canonical(path, error);
  if (!error) {
    std::string device = UucpName(real.string());
    if (device != names.front()) names.push_back(std::move(device));
  }
  std::erase(names, std::string{});
  return names;
}

PortLock::PortLock(std::string path, std::string lock_dir)
    : path_(std::move(path)), lock_dir_(std::move(lock_dir)) {
  std::vector<std::string> lock_paths;
  for (const std::string& name : UucpLockNames(path_)) {
    lock_paths.push_back(lock_dir_ + "/LCK.." + name);
    RefuseIfHeld(path_, lock_paths.back(), Look(lock_paths.back()));
  }
  if (lock_paths.empty()) return;
  try {
    LockText text(lock_dir_);
    if (!text.made()) return;  // not writable here: the flock alone
    for (const std::string& lock_path : lock_paths) {
      if (TakeName(path_, lock_path, text)) written_.push_back(lock_path);
    }
  } catch (...) {
    Release();
    throw;
  }
}

PortLock::~PortLock() {
  Release();
}

void PortLock::Release() noexcept {
  // Only what still names us: a lock file is never taken from another program.
  for (const std::string& lock_path : written_) {
    const LockFile lock = Look(lock_path);
    if (lock.pid == ::getpid()) ::unlink(lock_path.c_str());
  }
  written_.clear();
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
