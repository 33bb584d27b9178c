#include "platform/log_queue.h"

#include <algorithm>

namespace platform {

namespace {

std::uint64_t LinesIn(std::string_view bytes) {
  return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

}  // namespace

LogQueue::LogQueue(std::size_t buffer_bytes, std::string_view line_end)
    : buffer_bytes_(buffer_bytes), line_end_(line_end) {}

void LogQueue::StartWriter(WhenIdle when_idle) {
  when_idle_ = when_idle;
  writer_ = std::thread([this] { Drain(); });
}

void LogQueue::WriteLine(std::string_view line) {
  const std::lock_guard lock(mutex_);
  if (problem_ || stopping_) return;
  const bool idle = queue_.empty() && !writing_;
  if (!writer_.joinable() || (idle && when_idle_ == WhenIdle::kWriteNow)) {
    std::string text(line);
    text += line_end_;
    auto wrote = WriteNow(text);
    if (wrote.problem) {
      Failed(std::move(wrote.problem));
      return;
    }
    if (wrote.bytes == text.size()) return;
    // The rest of a line cut short goes first when the writer can.
    queue_.append(text, wrote.bytes);
  } else if (queue_.size() + line.size() + line_end_.size() > buffer_bytes_) {
    ++dropped_;
    return;
  } else {
    queue_ += line;
    queue_ += line_end_;
  }
  queued_or_stopped_.notify_one();
}

std::optional<std::string> LogQueue::problem() const {
  const std::lock_guard lock(mutex_);
  return problem_;
}

std::uint64_t LogQueue::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

std::uint64_t LogQueue::Finish(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  if (!writer_.joinable()) return dropped_;
  written_.wait_for(lock, limit, [this] { return (queue_.empty() && !writing_) || problem_; });
  queued_or_stopped_.notify_one();
  // Asked again until the writer has seen the stop: it may be just about to
  // start another write.
  while (!drained_) {
    Interrupt();
    written_.wait_for(lock, std::chrono::milliseconds(10));
  }
  lock.unlock();
  writer_.join();
  lock.lock();
  return dropped_;
}

void LogQueue::Drain() {
  std::unique_lock lock(mutex_);
  WriterStarted();
  for (;;) {
    queued_or_stopped_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty() || problem_) break;
    std::string batch;
    batch.swap(queue_);
    writing_ = true;
    lock.unlock();
    auto wrote = WriteOut(batch);
    lock.lock();
    writing_ = false;
    if (wrote.problem || wrote.bytes < batch.size()) {
      // A line cut by the stop counts as dropped, like those after it; a log
      // that failed says so itself.
      Failed(std::move(wrote.problem));
      if (!problem_) dropped_ += LinesIn(std::string_view(batch).substr(wrote.bytes));
      break;
    }
    written_.notify_all();
  }
  if (!problem_) dropped_ += LinesIn(queue_);
  queue_.clear();
  drained_ = true;
  written_.notify_all();
}

void LogQueue::Failed(std::optional<std::string> problem) {
  if (problem && !problem_) problem_ = std::move(problem);
}

}  // namespace platform
