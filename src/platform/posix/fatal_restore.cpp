#include "platform/posix/fatal_restore.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace posix {

namespace {

// Set before the flag is raised and read only after it is taken down, from a
// handler: what a signal handler may look at.
struct Emergency {
  int fd = -1;
  termios saved{};
  char leave[256] = {};
  std::size_t leave_size = 0;
};
Emergency g_emergency;
std::atomic<bool> g_armed{false};
std::terminate_handler g_previous_terminate = nullptr;

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// At most once, whatever comes first; only async-signal-safe calls.
void EmergencyRestore() noexcept {
  if (!g_armed.exchange(false)) return;
  const char* at = g_emergency.leave;
  std::size_t left = g_emergency.leave_size;
  while (left > 0) {
    const ssize_t n = ::write(g_emergency.fd, at, left);
    if (n <= 0) break;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  ::tcsetattr(g_emergency.fd, TCSANOW, &g_emergency.saved);
}

// Installed with SA_RESETHAND | SA_NODEFER: the raise dies of the default action.
void OnFatalSignal(int signal_number) {
  EmergencyRestore();
  ::raise(signal_number);
}

[[noreturn]] void OnTerminate() {
  EmergencyRestore();
  // The standard library's handler says which exception it was, and aborts.
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

void InstallFatalRestore() {
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (int s : kFatalSignals) sigaction(s, &action, nullptr);
  g_previous_terminate = std::set_terminate(OnTerminate);
}

void ArmFatalRestore(int fd, const termios& saved, std::string_view leave) noexcept {
  DisarmFatalRestore();
  // A descriptor of its own, open whatever becomes of standard output.
  g_emergency.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (g_emergency.fd < 0) return;
  g_emergency.saved = saved;
  g_emergency.leave_size = std::min(leave.size(), sizeof g_emergency.leave - 1);
  std::memcpy(g_emergency.leave, leave.data(), g_emergency.leave_size);
  g_armed = true;
}

void RunFatalRestore() noexcept {
  if (!g_armed.load()) return;
  const int fd = g_emergency.fd;
  EmergencyRestore();
  ::close(fd);
  g_emergency.fd = -1;
}

void DisarmFatalRestore() noexcept {
  if (!g_armed.exchange(false)) return;
  ::close(g_emergency.fd);
  g_emergency.fd = -1;
}

}  // namespace posix
