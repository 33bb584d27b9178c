#pragma once
// What a paint writes, gathered and handed to the terminal in one write,
// without ever blocking the program on a terminal that does not read.
//
// The painter and the session queue their bytes (Append); Flush() writes them
// to the terminal through a descriptor of its own that never blocks. When the
// terminal takes nothing, Flush waits for it at most as long as it was told,
// in ppoll with the stop signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) let
// through: one of them ends the wait at once, its handler records it, and the
// program ends at its next safe point. What was not written stays queued for
// the next Flush; Drop() discards it at the end.

#include <chrono>
#include <string>
#include <string_view>

#include "os/posix/unique_fd.h"

namespace posix {

class TerminalOutput {
 public:
  // `terminal_fd`: the terminal (1). Throws PlatformError when it cannot be
  // opened anew.
  explicit TerminalOutput(int terminal_fd);
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Queues bytes for the next Flush, after what is queued.
  void Append(std::string_view bytes);

  // Writes what is queued; waits at most `limit` for the terminal to take
  // it. True when nothing is left. A stop signal ends the wait (false).
  bool Flush(std::chrono::milliseconds limit);

  // Queued and not yet written.
  bool Pending() const { return written_ < queued_.size(); }
  // A Flush left some of it: the terminal is not taking what it was given.
  // (What was only queued, as the session's start, goes out with the next paint.)
  bool Behind() const { return behind_ && Pending(); }

  // Discards what the terminal did not take, also what it holds unread.
  void Drop();

  // Writes issued to the terminal so far (for benchmarks).
  long writes() const { return writes_; }

 private:
  UniqueFd out_fd_;  // the terminal, opened anew, non-blocking
  std::string queued_;
  std::size_t written_ = 0;
  long writes_ = 0;
  bool behind_ = false;
};

}  // namespace posix
