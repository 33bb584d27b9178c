#pragma once
// What a paint writes, gathered and handed to the terminal in one write,
// without ever blocking the program on a terminal that does not read.
//
// The painter queues its bytes itself (Append). curses, which writes only at
// its start, its end, around a suspend and for a beep, writes to standard
// output in small pieces and retries for ever when the terminal does not take
// them, with every signal blocked. So while it writes (a Capture), what it
// writes is gathered: in memory where the program is linked to catch curses'
// write() calls (the static build), else through a pipe that standard output
// then is. Flush() then writes everything gathered to the terminal through a
// descriptor of its own that never blocks. When the terminal takes nothing,
// Flush waits for it at most as long as it was told, in ppoll with the stop
// signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) let through: one of them ends the
// wait at once, its handler records it, and the program ends at its next safe
// point. What was not written stays queued for the next Flush; Drop()
// discards it at the end.
//
// Curses sets the terminal's modes through standard output too: no mode change
// may run inside a Capture (an update right after endwin() does one); with
// the pipe it would not reach the terminal.

#include <chrono>
#include <string>
#include <string_view>

#include "os/posix/unique_fd.h"

namespace posix {

class TerminalOutput {
 public:
  // `terminal_fd`: the terminal curses writes to (1). Throws PlatformError when
  // no pipe can be made.
  explicit TerminalOutput(int terminal_fd);
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Standard output is the pipe for the lifetime of a Capture.
  class Capture {
   public:
    explicit Capture(TerminalOutput& output);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

   private:
    TerminalOutput& output_;
  };

  // Queues bytes of the program's own for the next Flush, after what was
  // gathered.
  void Append(std::string_view bytes);

  // Writes what was gathered; waits at most `limit` for the terminal to take
  // it. True when nothing is left. A stop signal ends the wait (false).
  bool Flush(std::chrono::milliseconds limit);

  // Gathered and not yet written.
  bool Pending() const { return written_ < queued_.size(); }
  // A Flush left some of it: the terminal is not taking what it was given.
  // (What was only gathered, as curses' start, goes out with the next paint.)
  bool Behind() const { return behind_ && Pending(); }

  // Discards what the terminal did not take, also what it holds unread.
  void Drop();

  // Writes issued to the terminal so far (for benchmarks).
  long writes() const { return writes_; }
  // Whether a paint is gathered in memory rather than through the pipe.
  bool in_memory() const { return in_memory_; }

 private:
  void StartAfterWritten();
  void Gather();

  int terminal_fd_;
  UniqueFd saved_fd_;  // the terminal, while standard output is the pipe
  UniqueFd out_fd_;    // the terminal, opened anew, non-blocking
  UniqueFd pipe_read_;
  UniqueFd pipe_write_;
  std::string queued_;
  std::size_t written_ = 0;
  long writes_ = 0;
  bool in_memory_ = false;
  bool behind_ = false;
};

}  // namespace posix
