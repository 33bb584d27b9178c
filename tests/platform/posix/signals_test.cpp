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

TEST(Signals, TerminalFlagsAreTakenOnceAndHandlersRestored) {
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
