/*
 * Converts strings between UTF-8 and UTF-16, turns Windows error codes into messages and wraps a
 * manual-reset event. Each conversion calls Windows twice on the same input, first for the length
 * and then for the characters. SystemMessage relies on Narrow, and the event's constructor on
 * SystemMessage for the text of its exception.
 */
#pragma once
// Text between the simulator (UTF-8) and Windows (UTF-16), and the system's
// words for an error code; the simulator keeps to itself, apart from the
// program's platform folders.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/errors.h"

namespace sim {

// Empty input returns early because the API fails on a length of zero. The length is passed
// explicitly, so the input needs no terminator: the two bytes of U+00E9 give one wide character.
inline std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

// The byte count differs from the character count, so it has to be asked for: U+20AC is one wide
// character but three bytes.
inline std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

inline std::string SystemMessage(unsigned long error) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the call stores the address of a new block in buffer, hence the cast and
  // the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are given.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = Narrow(std::wstring_view(buffer, length));
  LocalFree(buffer);
  // System messages usually end in a full stop and a line break, which would break up the sentence
  // a caller builds around them.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "system error " + std::to_string(error) : text;
}

// A manual-reset event for WaitForMultipleObjects: Raise sets it, Lower clears it.
class EventFlag {
 public:
  explicit EventFlag(const char* purpose) : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (handle_ == nullptr) {
      throw platform::PlatformError(std::string("cannot make an event for ") + purpose + ": " +
                                    SystemMessage(GetLastError()));
    }
  }
  ~EventFlag() { CloseHandle(handle_); }
  EventFlag(const EventFlag&) = delete;
  EventFlag& operator=(const EventFlag&) = delete;

  HANDLE handle() const { return handle_; }
  void Raise() { SetEvent(handle_); }
  void Lower() { ResetEvent(handle_); }

 private:
  HANDLE handle_;
};

}  // namespace sim
