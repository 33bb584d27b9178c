#pragma once
// The real tick clock on Windows: the performance counter, and waits in
// WaitForMultipleObjects.
//
// Idle() sleeps until its deadline, until one of the handles it was asked to
// watch is signalled (console input, a simulated modem's events, the stop
// event), or until a serial port says bytes are waiting. A COM port opened for
// synchronous I/O has nothing to wait on that works everywhere (WaitCommEvent
// needs overlapped I/O, which some drivers and wine get wrong), so while
// received bytes may wake it, Idle looks at the port every few milliseconds.
// The system timer runs at 1 ms while the clock exists, so waits end on time.
//
// Keys the console has delivered but Keyboard::Poll() has not taken are not
// visible on the input handle: before waiting on the keyboard, Idle asks the
// "keyboard buffered" callback and returns at once when it says yes.

#include <functional>

#include "platform/clock.h"

namespace win32 {

class WaitClock final : public platform::TickClock {
 public:
  // `keyboard` is the console's input handle, or null for none; `stop` is
  // signalled when the program is asked to end (always watched), or null.
  WaitClock(void* keyboard, void* stop);
  ~WaitClock() override;
  WaitClock(const WaitClock&) = delete;
  WaitClock& operator=(const WaitClock&) = delete;

  platform::TimePoint Now() override;
  void Idle(platform::TimePoint deadline, platform::WakeOn wake) override;

  // Signalled when received bytes are waiting (a simulated modem), or null.
  void SetSerialHandle(void* handle) { serial_handle_ = handle; }
  // Asked every few milliseconds while received bytes may wake Idle (a COM port).
  void SetSerialPoll(std::function<bool()> bytes_waiting) {
    serial_poll_ = std::move(bytes_waiting);
  }
  // Signalled when DSR changes (a simulated modem), or null.
  void SetDsrHandle(void* handle) { dsr_handle_ = handle; }
  void SetKeyboardBuffered(std::function<bool()> has_buffered) {
    keyboard_buffered_ = std::move(has_buffered);
  }

 private:
  long long frequency_ = 1;
  long long start_ = 0;
  void* keyboard_;
  void* stop_;
  void* serial_handle_ = nullptr;
  void* dsr_handle_ = nullptr;
  std::function<bool()> serial_poll_;
  std::function<bool()> keyboard_buffered_;
};

}  // namespace win32
