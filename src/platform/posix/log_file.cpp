/*
 * Opens the log and supplies the writes that LogQueue calls for. WriteNow and WriteOut share one
 * loop and differ only in what happens when the file is full: the first returns, the second waits
 * in poll. Interrupt ends that wait through a pipe.
 */
#include "platform/posix/log_file.h"

#include <fcntl.h>
#include <poll.h>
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

LogFile::LogFile(std::string path, std::size_t buffer_bytes)
    : LogQueue(buffer_bytes, "\n"), path_(std::move(path)) {
  fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                   0644));
  // A non-blocking, write-only open of a FIFO without a reader fails with ENXIO.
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
  // The descriptor stays non-blocking: the writer waits in poll, where it can be stopped.
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw platform::PlatformError("cannot start writing log file " + path_ + ": " + Reason());
  }
  // Both ends must be in place before StartWriter, since the writer polls one and Interrupt writes
  // to the other.
  stop_read_.Reset(stop[0]);
  stop_write_.Reset(stop[1]);
  // Written at once while nothing waits, as long as the file takes it: a
  // regular file always does.
  StartWriter(WhenIdle::kWriteNow);
}

// Finish must run here, while the descriptors and the overrides the writer uses still exist; the
// base destructor would be too late.
LogFile::~LogFile() {
  Finish(kLogFlushTime);
}

// Counts what was written even when it stops early. A full file or an interrupt leaves `problem`
// empty; only a failed write, or one that wrote nothing, sets it.
platform::LogWrite LogFile::Write(std::string_view bytes, WhenFull when_full) {
  platform::LogWrite wrote;
  while (wrote.bytes < bytes.size()) {
    const ssize_t n = ::write(fd_.get(), bytes.data() + wrote.bytes, bytes.size() - wrote.bytes);
    if (n > 0) {
      wrote.bytes += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (when_full == WhenFull::kStop) break;
      pollfd waits[] = {{fd_.get(), POLLOUT, 0}, {stop_read_.get(), POLLIN, 0}};
      // A signal is no reason to give up: revents are still 0 then, and the loop tries the write
      // again.
      if (::poll(waits, 2, -1) < 0 && errno != EINTR) break;
      if (waits[1].revents != 0) break;
      continue;
    }
    wrote.problem = "cannot write log file " + path_ + ": " +
                    (n < 0 ? Reason() : std::string("nothing was written"));
    break;
  }
  return wrote;
}

platform::LogWrite LogFile::WriteNow(std::string_view bytes) {
  return Write(bytes, WhenFull::kStop);
}

platform::LogWrite LogFile::WriteOut(std::string_view bytes) {
  return Write(bytes, WhenFull::kWait);
}

void LogFile::Interrupt() {
  // The pipe stays readable: every later poll of the writer gives up at once.
  const char stop = 's';
  (void)!::write(stop_write_.get(), &stop, 1);
}

}  // namespace posix
