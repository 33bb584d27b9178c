#pragma once
// The file behind --log: opened once at startup for appending (created with mode
// 0644 less the umask when missing, never truncated, not inherited by children).
//
// Opening never blocks: a FIFO that nobody reads is refused rather than waited
// for; a regular file, a FIFO with a reader and a character device are taken.
//
// Writing never holds the station. A line is written at once, one write(2), as
// long as the file takes it without waiting (a regular file always does: it
// gets every line, in order, as before). What a FIFO or a terminal cannot take
// now is queued, and a thread of the log's own writes the queue out in order,
// waiting as long as it needs (a reader that stopped reading). When the queue
// holds `buffer_bytes`, the lines that do not fit are dropped and counted: the
// run goes on. A log
// that cannot be written any more (a full disk) stops: the radio test goes on
// without it, and problem() says why.
//
// Finish(limit), or the destructor, gives the writer `limit` to write what is
// queued, then stops it even in the middle of a write; what was not written is
// counted as dropped.

#include <cstddef>
#include <string>
#include <string_view>

#include "os/posix/unique_fd.h"
#include "platform/log_queue.h"

namespace posix {

using platform::kLogFlushTime;

class LogFile final : public platform::LogQueue {
 public:
  // Throws platform::PlatformError "cannot open log file PATH: reason".
  explicit LogFile(std::string path, std::size_t buffer_bytes = platform::kLogBufferBytes);
  ~LogFile() override;
  // WriteLine, problem(), dropped() and Finish: platform::LogQueue's.

 private:
  enum class WhenFull { kStop, kWait };
  // What of `bytes` the file takes: until it is full, or all of it, waiting
  // in poll until it takes more or the stop pipe says to give up.
  platform::LogWrite Write(std::string_view bytes, WhenFull when_full);
  platform::LogWrite WriteNow(std::string_view bytes) override;
  platform::LogWrite WriteOut(std::string_view bytes) override;
  void Interrupt() override;

  std::string path_;
  UniqueFd fd_;
  UniqueFd stop_read_;  // readable once the writer must give up waiting
  UniqueFd stop_write_;
};

}  // namespace posix
