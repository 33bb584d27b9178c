#include "platform/win32/log_file.h"

#include <windows.h>

#include "os/win32/system_text.h"
#include "platform/errors.h"

namespace win32 {

LogFile::LogFile(std::string path) : path_(std::move(path)) {
  // FILE_APPEND_DATA alone: every write goes to the end, whoever else appends.
  handle_ = CreateFileW(Widen(path_).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    handle_ = nullptr;
    throw platform::PlatformError("cannot open log file " + path_ + ": " +
                                  SystemMessage(GetLastError()));
  }
}

LogFile::~LogFile() {
  CloseHandle(handle_);
}

void LogFile::WriteLine(std::string_view line) {
  if (problem_) return;
  std::string text(line);
  text += "\r\n";
  DWORD written = 0;
  if (!WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    problem_ = "cannot write log file " + path_ + ": " + SystemMessage(GetLastError());
  }
}

}  // namespace win32
