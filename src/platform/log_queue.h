#pragma once
// The lines of a log on their way out, for a log that must never hold the
// station: what the file cannot take now is queued, and a thread of the log's
// own writes the queue out in order, waiting as long as it needs. When the
// queue holds `buffer_bytes`, the lines that do not fit are dropped and
// counted. The first failure stops the log for good, and problem() says why.
//
// The system's side (one write, a wait that can be stopped) is an Output of
// the log's own; the queue holds only what every system shares: the bound,
// the counting, the writer's loop and the wait at the end.
//
// Without a writer (StartWriter never called) every line is written at once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// What one write did: how much of the bytes went, and, once the file cannot
// be written any more, why.
struct LogWrite {
  std::size_t bytes = 0;
  std::optional<std::string> problem;
};

class LogQueue {
 public:
  class Output {
   public:
    // With the queue's lock held, while nothing is queued or being written:
    // what the file takes of `bytes` now, without waiting. Without a writer,
    // all of it or a problem.
    virtual LogWrite WriteNow(std::string_view bytes) = 0;
    // On the writer's thread, with the lock held, before its first write.
    virtual void WriterStarted() {}
    // On the writer's thread: all of `bytes`, waiting as long as it takes;
    // less, with no problem, once Interrupt asked it to give up.
    virtual LogWrite WriteOut(std::string_view bytes) = 0;
    // With the lock held, again every few milliseconds until the writer has
    // stopped: makes a write that waits give up (and stay given up).
    virtual void Interrupt() = 0;

   protected:
    ~Output() = default;
  };

  // How a line goes while the writer has nothing to do.
  enum class WhenIdle {
    kWriteNow,  // at once; what the file does not take now goes to the writer
    kQueue,     // to the writer, like every other line
  };

  LogQueue(Output& output, std::size_t buffer_bytes);
  // Finish(0) if the owner did not: it must, while its Output still works.
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  void StartWriter(WhenIdle when_idle);

  // `line` and `end`, written or queued; after the first failure, or past
  // Finish, nothing.
  void Add(std::string_view line, std::string_view end);

  std::optional<std::string> problem() const;
  // Lines dropped so far: for a full queue, and at the end for the time being up.
  std::uint64_t dropped() const;

  // Takes no more lines, waits up to `limit` for the queue to be written,
  // stops the writer, and gives dropped(). Only the first call waits.
  std::uint64_t Finish(std::chrono::milliseconds limit);

 private:
  void Drain();
  void Failed(std::optional<std::string> problem);  // with the lock held

  Output& output_;
  const std::size_t buffer_bytes_;
  WhenIdle when_idle_ = WhenIdle::kWriteNow;

  mutable std::mutex mutex_;
  std::condition_variable queued_or_stopped_;
  std::condition_variable written_;
  std::string queue_;  // whole lines, each with its line end
  bool writing_ = false;
  bool stopping_ = false;
  bool drained_ = false;  // the writer has stopped
  std::uint64_t dropped_ = 0;
  std::optional<std::string> problem_;
  std::thread writer_;
};

}  // namespace platform
