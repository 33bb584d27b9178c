#include "platform/win32/wait_clock.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "os/win32/system_text.h"
#include "platform/errors.h"

namespace win32 {

using platform::TimePoint;
using namespace std::chrono_literals;

namespace {

// How often a COM port is asked for received bytes while Idle waits on them:
// well inside the 10 ms in which a received byte must be on the screen.
constexpr auto kSerialPollInterval = 4ms;

DWORD WaitMs(platform::Duration rest) {
  // Rounded up: a wait that ends a little early would only come back for nothing.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(rest).count();
  return static_cast<DWORD>(std::clamp<long long>(ms, 0, INFINITE - 1));
}

}  // namespace

WaitClock::WaitClock(void* keyboard, void* stop) : keyboard_(keyboard), stop_(stop) {
  LARGE_INTEGER value;
  QueryPerformanceFrequency(&value);
  frequency_ = value.QuadPart;
  QueryPerformanceCounter(&value);
  start_ = value.QuadPart;
  timeBeginPeriod(1);
}

WaitClock::~WaitClock() {
  timeEndPeriod(1);
}

TimePoint WaitClock::Now() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  const long long counts = value.QuadPart - start_;
  // Whole seconds and the rest apart, so the product cannot overflow.
  const long long seconds = counts / frequency_;
  const long long rest = counts % frequency_;
  return TimePoint{seconds * 1'000'000'000LL + rest * 1'000'000'000LL / frequency_};
}

void WaitClock::Idle(TimePoint deadline, platform::WakeOn wake) {
  if (wake.keyboard && keyboard_buffered_ && keyboard_buffered_()) return;
  std::array<HANDLE, 4> handles{};
  DWORD count = 0;
  if (stop_ != nullptr) handles[count++] = stop_;
  if (wake.keyboard && keyboard_ != nullptr) handles[count++] = keyboard_;
  if (wake.serial && serial_handle_ != nullptr) handles[count++] = serial_handle_;
  if (wake.dsr && dsr_handle_ != nullptr) handles[count++] = dsr_handle_;
  const bool poll_serial = wake.serial && serial_poll_;

  for (;;) {
    if (poll_serial && serial_poll_()) return;
    const TimePoint now = Now();
    if (now >= deadline) return;
    platform::Duration rest = deadline - now;
    if (poll_serial) rest = std::min<platform::Duration>(rest, kSerialPollInterval);
    const DWORD ms = std::max<DWORD>(WaitMs(rest), 1);
    const DWORD result = count == 0 ? (Sleep(ms), WAIT_TIMEOUT)
                                    : WaitForMultipleObjects(count, handles.data(), FALSE, ms);
    if (result == WAIT_FAILED) {
      throw platform::PlatformError("cannot wait for input: " + SystemMessage(GetLastError()));
    }
    if (result != WAIT_TIMEOUT) return;
  }
}

}  // namespace win32
