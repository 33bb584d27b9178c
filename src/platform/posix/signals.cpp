/*
 * Turns asynchronous signals into process-wide atomic flags that ordinary code polls. One table
 * ties each signal to its handler and also yields the set the constructor blocks and the set a
 * wait lets through, so the three stay in step. The constructor saves the old mask and handlers as
 * it replaces them, for the destructor to put back. The stop flag holds until the next
 * construction, while the other three are cleared by whoever takes them.
 */
#include "platform/posix/signals.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/errors.h"

namespace posix {

using namespace platform;

namespace {

// The handlers can only reach these, so they are the program's only globals.
std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_suspend{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_window_changed{false};
std::atomic<bool> g_installed{false};
// A handler can interrupt its own thread anywhere, so an atomic built on a lock could deadlock.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void OnStop(int signal_number) {
  int none = 0;
  // The exchange succeeds only from 0, so SIGINT followed by SIGTERM leaves SIGINT recorded.
  g_stop_signal.compare_exchange_strong(none, signal_number);
}
void OnSuspend(int) {
  g_suspend = true;
}
void OnContinue(int) {
  g_continued = true;
}
void OnWindowChange(int) {
  g_window_changed = true;
}

struct Handled {
  int signal_number;
  void (*handler)(int);
};
constexpr Handled kHandled[] = {
    {SIGTERM, OnStop},    {SIGHUP, OnStop},      {SIGINT, OnStop},           {SIGQUIT, OnStop},
    {SIGTSTP, OnSuspend}, {SIGCONT, OnContinue}, {SIGWINCH, OnWindowChange},
};

[[noreturn]] void Fail(const char* what) {
  throw PlatformError(std::string("Cannot set up signal handling (") + what +
                      "): " + std::strerror(errno));
}

}  // namespace

sigset_t WakeSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const Handled& h : kHandled) sigaddset(&set, h.signal_number);
  return set;
}

// Signals outside the table keep their state from the given mask, so one blocked there stays
// blocked during the wait.
sigset_t WaitMask(const sigset_t& mask) {
  sigset_t result = mask;
  for (const Handled& h : kHandled) sigdelset(&result, h.signal_number);
  return result;
}

Signals::Signals() {
  static_assert(std::size(kHandled) == kHandledCount);
  // The loser throws before it touches the flags or the mask of the live instance.
  if (g_installed.exchange(true)) throw std::logic_error("signal handling set up twice");
  g_stop_signal = 0;
  g_suspend = false;
  g_continued = false;
  g_window_changed = false;

  // Block first, so that nothing arrives half-way through the installation.
  const sigset_t wake = WakeSignals();
  if (const int rc = pthread_sigmask(SIG_BLOCK, &wake, &original_mask_); rc != 0) {
    // pthread_sigmask returns its error instead of setting errno, which Fail reads.
    errno = rc;
    Fail("sigprocmask");
  }
  // Bounds the rollback: if the third sigaction fails, this is 2 and only entries 0 and 1 are
  // restored.
  int installed = 0;
  try {
    for (const Handled& h : kHandled) {
      struct sigaction action = {};
      action.sa_handler = h.handler;
      sigemptyset(&action.sa_mask);  // the handlers only store flags: nesting is harmless
      action.sa_flags = SA_RESTART;
      if (sigaction(h.signal_number, &action, &previous_[installed]) != 0) Fail("sigaction");
      ++installed;
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, &previous_pipe_) != 0) Fail("sigaction");
  } catch (...) {
    for (int i = 0; i < installed; ++i)
      sigaction(kHandled[i].signal_number, &previous_[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &original_mask_, nullptr);
    g_installed = false;
    throw;
  }
}

Signals::~Signals() {
  // Unblock while our handlers are still in place: a signal still pending only
  // sets a flag instead of killing the process on its way out.
  pthread_sigmask(SIG_SETMASK, &original_mask_, nullptr);
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
  for (int i = 0; i < kHandledCount; ++i) {
    sigaction(kHandled[i].signal_number, &previous_[i], nullptr);
  }
  g_installed = false;
}

bool Signals::Requested() {
  return g_stop_signal.load() != 0;
}

int Signals::stop_signal() const {
  return g_stop_signal.load();
}

// Reading and clearing are one step, so a signal landing in between is not lost; several before a
// take count as one.
bool TakeSuspendRequest() {
  return g_suspend.exchange(false);
}
bool TakeContinued() {
  return g_continued.exchange(false);
}
bool TakeWindowChanged() {
  return g_window_changed.exchange(false);
}

}  // namespace posix
