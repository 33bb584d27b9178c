#pragma once
// The simulator's events on Windows, that WaitForMultipleObjects can wait on.

#include <windows.h>

#include <string>

#include "os/win32/system_text.h"
#include "platform/errors.h"
#include "sim/channel_modem.h"

namespace sim {

// A manual-reset event for WaitForMultipleObjects: Raise sets it, Lower clears it.
class EventFlag final : public WakeFlag {
 public:
  explicit EventFlag(const char* purpose) : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (handle_ == nullptr) {
      throw platform::PlatformError(std::string("cannot make an event for ") + purpose + ": " +
                                    win32::SystemMessage(GetLastError()));
    }
  }
  ~EventFlag() override { CloseHandle(handle_); }
  EventFlag(const EventFlag&) = delete;
  EventFlag& operator=(const EventFlag&) = delete;

  HANDLE handle() const { return handle_; }
  void Raise() override { SetEvent(handle_); }
  void Lower() override { ResetEvent(handle_); }

 private:
  HANDLE handle_;
};

}  // namespace sim
