#include "platform/posix/log_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace posix {

namespace {

std::string Reason() {
  return std::strerror(errno);
}

std::uint64_t LinesIn(std::string_view bytes) {
  return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

}  // namespace

LogFile::LogFile(std::string path, std::size_t buffer_bytes)
    : path_(std::move(path)), buffer_bytes_(buffer_bytes) {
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
  // The descriptor stays non-blocking: the writer waits in poll, where it can be stopped.
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw platform::PlatformError("cannot start writing log file " + path_ + ": " + Reason());
  }
  stop_read_.Reset(stop[0]);
  stop_write_.Reset(stop[1]);
  writer_ = std::thread([this] { Drain(); });
}

LogFile::~LogFile() {
  Finish(kLogFlushTime);
}

void LogFile::WriteLine(std::string_view line) {
  const std::lock_guard lock(mutex_);
  if (problem_ || stopping_) return;
  std::string text(line);
  text += '\n';
  // Written at once, as long as the file takes it: a regular file always does.
  if (queue_.empty() && !writing_) {
    std::size_t written = 0;
    while (written < text.size()) {
      const auto step = WriteSome(text, written);
      if (step == Step::kFailed) return;
      if (step == Step::kFull) break;
    }
    if (written == text.size()) return;
    // The rest of a line cut short goes first when the writer can.
    text.erase(0, written);
  } else if (queue_.size() + text.size() > buffer_bytes_) {
    ++dropped_;
    return;
  }
  queue_ += text;
  queued_or_stopped_.notify_one();
}

std::optional<std::string> LogFile::problem() const {
  const std::lock_guard lock(mutex_);
  return problem_;
}

std::uint64_t LogFile::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

std::uint64_t LogFile::Finish(std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(mutex_);
    if (!writer_.joinable()) return dropped_;
    written_.wait_for(lock, limit, [this] { return (queue_.empty() && !writing_) || problem_; });
    stopping_ = true;
    queued_or_stopped_.notify_one();
  }
  // Wakes a writer that waits for the file to take more.
  const char stop = 's';
  (void)!::write(stop_write_.get(), &stop, 1);
  writer_.join();
  const std::lock_guard lock(mutex_);
  return dropped_;
}

void LogFile::Drain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_or_stopped_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty() || problem_) break;
    std::string batch;
    batch.swap(queue_);
    writing_ = true;
    lock.unlock();
    std::size_t written = 0;
    const bool whole = WriteOut(batch, written);
    lock.lock();
    writing_ = false;
    if (!whole) {
      // A line cut by the stop counts as dropped, like those after it; a log
      // that failed says so itself.
      if (!problem_) dropped_ += LinesIn(std::string_view(batch).substr(written));
      break;
    }
    written_.notify_all();
  }
  if (!problem_) dropped_ += LinesIn(queue_);
  queue_.clear();
  written_.notify_all();
}

LogFile::Step LogFile::WriteSome(std::string_view bytes, std::size_t& written) {
  const ssize_t n = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
  if (n > 0) {
    written += static_cast<std::size_t>(n);
    return Step::kWritten;
  }
  if (n < 0 && errno == EINTR) return Step::kWritten;
  if (n < 0 && errno == EAGAIN) return Step::kFull;
  problem_ = "cannot write log file " + path_ + ": " +
             (n < 0 ? Reason() : std::string("nothing was written"));
  return Step::kFailed;
}

bool LogFile::WriteOut(std::string_view bytes, std::size_t& written) {
  while (written < bytes.size()) {
    // The only write while `writing_`: the lock is for what a failure sets.
    const ssize_t n = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd waits[] = {{fd_.get(), POLLOUT, 0}, {stop_read_.get(), POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0 && errno != EINTR) return false;
      if (waits[1].revents != 0) return false;
      continue;
    }
    const std::string why = n < 0 ? Reason() : std::string("nothing was written");
    const std::lock_guard lock(mutex_);
    problem_ = "cannot write log file " + path_ + ": " + why;
    return false;
  }
  return true;
}

}  // namespace posix
