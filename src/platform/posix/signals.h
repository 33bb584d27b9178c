#pragma once
// Signal handlers only record what came; the program acts at its next safe point.
//
// Signals installs handlers that only set flags, for the signals that end the
// program (SIGTERM, SIGHUP, SIGINT, SIGQUIT) and for those the terminal must
// react to (SIGTSTP, SIGCONT, SIGWINCH); SIGPIPE is ignored, so a write to a dead
// peer is an error return, not the end of the process.
//
// All those signals stay blocked while the program runs and are let through only
// inside PollClock::Idle (ppoll with WaitMask()), atomically. So a signal that
// comes between a check of the flags and the wait is never lost: it wakes the
// wait at once. Construct Signals before any thread is started, so that every
// thread inherits the blocked set and the signals reach the waiting thread; a
// child process must be given OriginalMask() (it inherits the blocked set too).
//
// One instance at a time; the destructor puts back the previous handlers and
// signal mask.

#include <signal.h>

#include "platform/stop_signal.h"

namespace posix {

class Signals final : public platform::StopSignal {
 public:
  // Throws PlatformError when a handler cannot be installed, std::logic_error
  // when another Signals is alive.
  Signals();
  ~Signals() override;
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;

  // A stop signal has arrived (SIGTERM, SIGHUP, SIGINT or SIGQUIT).
  bool Requested() override;
  // Which one came first, 0 when none.
  int stop_signal() const;

  // The signal mask the program had before, for child processes.
  const sigset_t& OriginalMask() const { return original_mask_; }

 private:
  static constexpr int kHandledCount = 7;
  struct sigaction previous_[kHandledCount] = {};
  struct sigaction previous_pipe_ = {};
  sigset_t original_mask_ = {};
};

// Every signal that Signals handles and that must wake a wait.
sigset_t WakeSignals();

// `mask` with the wake signals let through: the mask for ppoll().
sigset_t WaitMask(const sigset_t& mask);

// Flags for the terminal, each cleared by reading it.
bool TakeSuspendRequest();  // SIGTSTP from outside (raw mode makes Ctrl+Z a key)
bool TakeContinued();       // SIGCONT: the screen may have been overwritten
bool TakeWindowChanged();   // SIGWINCH

}  // namespace posix
