#pragma once
// A log that never holds the station, whatever its system: what the file
// cannot take now is queued, and a thread of the log's own writes the queue
// out in order, waiting as long as it needs. When the queue holds
// `buffer_bytes`, the lines that do not fit are dropped and counted: the run
// goes on. The first failure stops the log for good, and problem() says why.
//
// A system's log derives from it and gives only its own writing: a write at
// once, a write that waits and can be stopped. Without a writer (StartWriter
// never called) every line is written at once.
//
// Finish(limit) gives the writer `limit` to write what is queued, then stops
// it even in the middle of a write; what was not written is counted as
// dropped. The derived log's destructor calls it, while its writing still
// works.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/logged_port.h"

#ifndef LINKCHK_LOG_BUFFER_BYTES
#define LINKCHK_LOG_BUFFER_BYTES (1024 * 1024)
#endif

namespace platform {

inline constexpr std::size_t kLogBufferBytes = LINKCHK_LOG_BUFFER_BYTES;
// At the end of a run, the time the log's reader has to take the rest.
inline constexpr std::chrono::milliseconds kLogFlushTime{2000};

// What one write did: how much of the bytes went, and, once the file cannot
// be written any more, why.
struct LogWrite {
  std::size_t bytes = 0;
  std::optional<std::string> problem;
};

class LogQueue : public LineSink {
 public:
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // `line` and the line end, written or queued; after the first failure, or
  // past Finish, nothing.
  void WriteLine(std::string_view line) final;

  // "cannot write log file PATH: reason" once a write has failed.
  std::optional<std::string> problem() const;
  // Lines dropped so far: for a full queue, and at the end for the time being up.
  std::uint64_t dropped() const;

  // Takes no more lines, waits up to `limit` for the queue to be written,
  // stops the writer, and gives dropped(). Only the first call waits.
  std::uint64_t Finish(std::chrono::milliseconds limit);

 protected:
  // `line_end` is a literal: "\n", "\r\n".
  LogQueue(std::size_t buffer_bytes, std::string_view line_end);

  // How a line goes while the writer has nothing to do.
  enum class WhenIdle {
    kWriteNow,  // at once; what the file does not take now goes to the writer
    kQueue,     // to the writer, like every other line
  };
  // Last in the derived log's constructor.
  void StartWriter(WhenIdle when_idle);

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

 private:
  void Drain();
  void Failed(std::optional<std::string> problem);  // with the lock held

  const std::size_t buffer_bytes_;
  const std::string_view line_end_;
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
