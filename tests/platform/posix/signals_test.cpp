#include "platform/posix/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "platform/posix/poll_clock.h"

namespace posix {

using namespace platform;

namespace {

using namespace std::chrono_literals;

bool HandlerIsDefault(int signal_number) {
  struct sigaction current = {};
  sigaction(signal_number, nullptr, &current);
  return current.sa_handler == SIG_DFL;
}

TEST(Signals, AStopSignalRaisedBeforeTheWaitEndsItAndIsRecorded) {
  for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(s);
    Signals signals;
    PollClock clock(-1);
    std::raise(s);  // blocked: it waits for the Idle
    const TimePoint deadline = clock.Now() + 60s;
    clock.Idle(deadline, WakeOn{});
    EXPECT_LT(clock.Now(), deadline);
    EXPECT_TRUE(signals.Requested());
    EXPECT_EQ(signals.stop_signal(), s);
  }
}

TEST(Signals, ASignalFromAnotherThreadWakesTheWait) {
  Signals signals;
  PollClock clock(-1);
  std::thread sender([] {
    std::this_thread::sleep_for(20ms);
    kill(getpid(), SIGTERM);
  });
  const TimePoint deadline = clock.Now() + 60s;
  while (!signals.Requested() && clock.Now() < deadline) clock.Idle(deadline, WakeOn{});
  sender.join();
  EXPECT_TRUE(signals.Requested());
  EXPECT_LT(clock.Now(), deadline);
}

// ThreadSanitizer wraps every handler in its own, which blocks all signals while
// one is handled: a wait then takes one of two pending signals, the other one the
// next wait. Without it, one wait takes both.
#if defined(__SANITIZE_THREAD__)
constexpr bool kOneSignalAWait = true;
#elif defined(__has_feature)
constexpr bool kOneSignalAWait = __has_feature(thread_sanitizer);
#else
constexpr bool kOneSignalAWait = false;
#endif

TEST(Signals, TerminalFlagsAreTakenOnceAndHandlersRestored) {
  if (kOneSignalAWait) GTEST_SKIP() << "ThreadSanitizer delivers one signal a wait";
  {
    Signals signals;
    PollClock clock(-1);
    std::raise(SIGWINCH);
    std::raise(SIGCONT);
    clock.Idle(clock.Now() + 60s, WakeOn{});
    EXPECT_TRUE(TakeWindowChanged());
    EXPECT_FALSE(TakeWindowChanged());
    EXPECT_TRUE(TakeContinued());
    EXPECT_FALSE(signals.Requested());
    EXPECT_THROW(Signals second, std::logic_error);
  }
  for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGWINCH, SIGPIPE}) {
    EXPECT_TRUE(HandlerIsDefault(s)) << s;
  }
}

}  // namespace
}  // namespace posix
