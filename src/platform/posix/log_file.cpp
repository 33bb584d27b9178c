#include "platform/posix/log_file.h"

#include <fcntl.h>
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
  fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd_) throw platform::PlatformError("cannot open log file " + path_ + ": " + Reason());
}

void LogFile::WriteLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      throw platform::PlatformError("cannot write log file " + path_ + ": " +
                                    (written < 0 ? Reason() : "nothing was written"));
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace posix
