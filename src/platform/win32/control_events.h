#pragma once
// The console's control events as the program's stop signal.
//
// Ctrl+C is a key here (processed input is off, as raw mode on a terminal), so
// it reaches the program as the character 3. Ctrl+Break, closing the console
// window, logging off and shutting down ask the program to end: the handler
// only records the event and wakes the clock, and the station ends through its
// usual path (the radio unkeyed) at its next safe point. Windows ends the
// process as soon as the handler of a close, logoff or shutdown returns, so
// that handler waits, a few seconds at most, until the program has ended.
//
// One instance at a time; construct it before the port and the console, so it
// outlives them.

#include <atomic>

#include "platform/stop_signal.h"

namespace win32 {

class ControlEvents final : public platform::StopSignal {
 public:
  // Throws PlatformError when the handler cannot be installed, std::logic_error
  // when another ControlEvents is alive.
  ControlEvents();
  // Lets a waiting close handler return.
  ~ControlEvents() override;
  ControlEvents(const ControlEvents&) = delete;
  ControlEvents& operator=(const ControlEvents&) = delete;

  bool Requested() override;
  // The control event that came first (CTRL_CLOSE_EVENT...), -1 when none.
  int event() const;

  // A manual-reset event, set once an end was asked for: for the clock's wait.
  void* wake_handle() const { return wake_; }

 private:
  static int __stdcall Handler(unsigned long type);

  void* wake_ = nullptr;
  void* ended_ = nullptr;
  std::atomic<int> event_{-1};
};

}  // namespace win32
