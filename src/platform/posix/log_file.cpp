#include "platform/posix/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace posix {

namespace {
std::string Reason() {
  return std::strerror(errno);
}
}  // namespace

LogFile::LogFile(std::string path) : path_(std::move(path)) {
  fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                   0644));
  if (!fd_ && errno == ENXIO) {
    throw platform::PlatformError("cannot open log file " + path_ +
                                  ": it is a FIFO that nobody reads; start its reader first");
  }
  if (!fd_) throw platform::PlatformError("cannot open log file " + path_ + ": " + Reason());
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0 ||
      !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    throw platform::PlatformError("cannot open log file " + path_ +
                                  ": not a file, a FIFO or a character device");
  }
  // Opened without waiting; written like any file, a line whole or the log stops.
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
}

void LogFile::WriteLine(std::string_view line) {
  if (problem_) return;
  std::string text(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      problem_ = "cannot write log file " + path_ + ": " +
                 (written < 0 ? Reason() : std::string("nothing was written"));
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace posix
