#include "platform/win32/control_events.h"

#include <windows.h>

#include <stdexcept>

#include "os/win32/system_text.h"
#include "platform/errors.h"

namespace win32 {

namespace {

// What the handler, called on a thread of its own, reaches.
std::atomic<ControlEvents*> g_events{nullptr};

// Windows gives a close handler 5 s before it ends the process regardless.
constexpr DWORD kEndWaitMs = 4500;

}  // namespace

ControlEvents::ControlEvents() {
  ControlEvents* expected = nullptr;
  if (!g_events.compare_exchange_strong(expected, this)) {
    throw std::logic_error("console control events taken twice");
  }
  wake_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ended_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (wake_ == nullptr || ended_ == nullptr ||
      !SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(&ControlEvents::Handler), TRUE)) {
    const DWORD error = GetLastError();
    if (wake_) CloseHandle(wake_);
    if (ended_) CloseHandle(ended_);
    g_events = nullptr;
    throw platform::PlatformError("cannot take the console's control events: " +
                                  SystemMessage(error));
  }
}

ControlEvents::~ControlEvents() {
  SetEvent(ended_);
  SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(&ControlEvents::Handler), FALSE);
  g_events = nullptr;
  // A handler still waiting returns now; the process is ending anyway.
  CloseHandle(wake_);
  CloseHandle(ended_);
}

bool ControlEvents::Requested() {
  return event_.load() >= 0;
}

int ControlEvents::event() const {
  return event_.load();
}

int __stdcall ControlEvents::Handler(unsigned long type) {
  ControlEvents* self = g_events.load();
  if (self == nullptr) return FALSE;
  int none = -1;
  self->event_.compare_exchange_strong(none, static_cast<int>(type));
  SetEvent(self->wake_);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(self->ended_, kEndWaitMs);
  }
  return TRUE;
}

}  // namespace win32
