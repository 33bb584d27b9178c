#pragma once
// The file behind --log on Windows: opened once at startup for appending
// (created when missing, never truncated, others may read it meanwhile), each
// line with a CR LF end.
//
// A file on a disk is written as the station goes, one WriteFile per line, so
// each line is on disk as soon as it is complete and the lines of two runs
// never mix within a line.
//
// Anything else (a named pipe, \\.\pipe\NAME, or a device) may make a write
// wait for its reader: its lines are queued, and a thread of the log's own
// writes the queue out in order, waiting as long as it needs. When the queue
// holds `buffer_bytes`, the lines that do not fit are dropped and counted: the
// station is never held, and the run goes on.
//
// A log that cannot be written any more (a full disk, a reader gone) stops:
// the radio test goes on without it, and problem() says why.
//
// Finish(limit), or the destructor, gives the writer `limit` to write what is
// queued, then stops it even in the middle of a write (the write is
// cancelled); what was not written is counted as dropped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/log_queue.h"

namespace win32 {

using platform::kLogFlushTime;

class LogFile final : public platform::LogQueue {
 public:
  // Throws platform::PlatformError "cannot open log file PATH: reason".
  explicit LogFile(std::string path, std::size_t buffer_bytes = platform::kLogBufferBytes);
  ~LogFile() override;
  // WriteLine, problem(), dropped() and Finish: platform::LogQueue's.

 private:
  platform::LogWrite WriteNow(std::string_view bytes) override;
  void WriterStarted() override;
  platform::LogWrite WriteOut(std::string_view bytes) override;
  void Interrupt() override;
  // One write of up to `size` bytes; false when stopped or failed.
  bool WriteSome(const char* bytes, unsigned long size, unsigned long& done,
                 std::optional<std::string>& problem);
  std::string Failure(unsigned long error) const;

  std::string path_;
  void* handle_ = nullptr;
  bool overlapped_ = false;  // a pipe, opened for overlapped writes
  void* stop_event_ = nullptr;
  void* io_event_ = nullptr;
  void* writer_thread_ = nullptr;  // for cancelling a write that waits
};

}  // namespace win32
