// What ends WaitClock::Idle: its deadline and nothing before it, a COM port
// that has bytes, the stop event, keys already read.

#include "platform/win32/wait_clock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// A deadline no test waits for: reaching it means the wake did not work.
constexpr auto kFar = std::chrono::duration_cast<platform::Duration>(30s);

class Event {
 public:
  Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { CloseHandle(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

TEST(WaitClock, IdleEndsAtItsDeadlineNotBefore) {
  win32::WaitClock clock(nullptr, nullptr);
  for (const auto wait : {0ms, 1ms, 3ms, 20ms}) {
    const platform::TimePoint deadline = clock.Now() + wait;
    clock.Idle(deadline, {});
    EXPECT_GE(clock.Now(), deadline) << wait.count() << " ms";
  }
}

TEST(WaitClock, AComPortWithBytesEndsTheWait) {
  win32::WaitClock clock(nullptr, nullptr);
  int asked = 0;
  clock.SetSerialPoll([&asked] { return ++asked == 3; });
  const platform::TimePoint start = clock.Now();
  clock.Idle(start + kFar, platform::WakeOn{.serial = true});
  EXPECT_EQ(asked, 3);
  EXPECT_LT(clock.Now() - start, kFar);

  // Not asked when received bytes are not to wake it.
  asked = 0;
  clock.Idle(clock.Now() + 5ms, platform::WakeOn{.keyboard = true});
  EXPECT_EQ(asked, 0);
}

TEST(WaitClock, HandlesEndTheWait) {
  Event stop;
  Event serial;
  win32::WaitClock clock(nullptr, stop.get());
  clock.SetSerialHandle(serial.get());

  SetEvent(serial.get());
  const platform::TimePoint start = clock.Now();
  clock.Idle(start + kFar, platform::WakeOn{.serial = true});
  EXPECT_LT(clock.Now() - start, kFar);

  // The stop event ends every wait, whatever it waits for.
  ResetEvent(serial.get());
  SetEvent(stop.get());
  clock.Idle(clock.Now() + kFar, {});
  EXPECT_LT(clock.Now() - start, kFar);
}

TEST(WaitClock, KeysAlreadyReadEndTheWaitAtOnce) {
  win32::WaitClock clock(nullptr, nullptr);
  clock.SetKeyboardBuffered([] { return true; });
  const platform::TimePoint start = clock.Now();
  clock.Idle(start + kFar, platform::WakeOn{.keyboard = true});
  EXPECT_LT(clock.Now() - start, kFar);
}

}  // namespace
