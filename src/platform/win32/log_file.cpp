#include "platform/win32/log_file.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "os/win32/system_text.h"
#include "platform/errors.h"

namespace win32 {

namespace {

// \\.\pipe\NAME or \\?\pipe\NAME: opened for overlapped writes, which can be
// cancelled, not appended to like a file.
bool NamesPipe(const std::wstring& path) {
  if (path.size() < 9 || path[0] != L'\\' || path[1] != L'\\' ||
      (path[2] != L'.' && path[2] != L'?') || path[3] != L'\\' || path[8] != L'\\') {
    return false;
  }
  std::wstring word = path.substr(4, 4);
  for (auto& c : word) c = static_cast<wchar_t>(std::towlower(c));
  return word == L"pipe";
}

// A single write is at most this much: WriteFile takes a 32-bit size.
constexpr std::size_t kMostAWrite = 1 << 20;

}  // namespace

LogFile::LogFile(std::string path, std::size_t buffer_bytes)
    : LogQueue(buffer_bytes, "\r\n"), path_(std::move(path)) {
  const std::wstring wide = Widen(path_);
  overlapped_ = NamesPipe(wide);
  // FILE_APPEND_DATA alone: every write goes to the end, whoever else appends.
  handle_ = overlapped_
                ? CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr)
                : CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    handle_ = nullptr;
    const DWORD error = GetLastError();
    throw platform::PlatformError(
        "cannot open log file " + path_ + ": " + SystemMessage(error) +
        (overlapped_ && error == ERROR_FILE_NOT_FOUND ? "; start its reader first" : ""));
  }
  // A file on a disk has no writer: each line is written as the station goes.
  if (!overlapped_ && GetFileType(handle_) == FILE_TYPE_DISK) return;
  stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  io_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop_event_ == nullptr || io_event_ == nullptr) {
    const DWORD error = GetLastError();
    if (stop_event_ != nullptr) CloseHandle(stop_event_);
    if (io_event_ != nullptr) CloseHandle(io_event_);
    CloseHandle(handle_);
    throw platform::PlatformError("cannot start writing log file " + path_ + ": " +
                                  SystemMessage(error));
  }
  StartWriter(WhenIdle::kQueue);
}

LogFile::~LogFile() {
  Finish(kLogFlushTime);
  CloseHandle(handle_);
  if (stop_event_ != nullptr) CloseHandle(stop_event_);
  if (io_event_ != nullptr) CloseHandle(io_event_);
  if (writer_thread_ != nullptr) CloseHandle(writer_thread_);
}

platform::LogWrite LogFile::WriteNow(std::string_view bytes) {
  DWORD written = 0;
  if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    return {written, Failure(GetLastError())};
  }
  return {bytes.size(), std::nullopt};
}

void LogFile::WriterStarted() {
  if (overlapped_) return;
  // A write on a device that waits can only be cancelled by its thread's handle.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &writer_thread_, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
}

platform::LogWrite LogFile::WriteOut(std::string_view bytes) {
  platform::LogWrite wrote;
  while (wrote.bytes < bytes.size()) {
    if (WaitForSingleObject(stop_event_, 0) == WAIT_OBJECT_0) break;
    const auto size = static_cast<DWORD>(std::min(bytes.size() - wrote.bytes, kMostAWrite));
    DWORD done = 0;
    const bool ok = WriteSome(bytes.data() + wrote.bytes, size, done, wrote.problem);
    wrote.bytes += done;
    if (!ok) break;
  }
  return wrote;
}

void LogFile::Interrupt() {
  SetEvent(stop_event_);
  // Cancelled again until the writer has seen the stop.
  if (writer_thread_ != nullptr) CancelSynchronousIo(writer_thread_);
}

bool LogFile::WriteSome(const char* bytes, unsigned long size, unsigned long& done,
                        std::optional<std::string>& problem) {
  done = 0;
  if (!overlapped_) {
    if (WriteFile(handle_, bytes, size, &done, nullptr) && done > 0) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_OPERATION_ABORTED) return false;  // cancelled by Finish
    problem = Failure(done == 0 && error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
    return false;
  }
  OVERLAPPED request{};
  request.hEvent = io_event_;
  ResetEvent(io_event_);
  bool stopped = false;
  if (!WriteFile(handle_, bytes, size, nullptr, &request) && GetLastError() != ERROR_IO_PENDING) {
    problem = Failure(GetLastError());
    return false;
  }
  // Waits for the reader to take it, or for Finish to give up on it.
  HANDLE waits[] = {io_event_, stop_event_};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
    stopped = true;
    CancelIoEx(handle_, &request);
  }
  const bool ok = GetOverlappedResult(handle_, &request, &done, TRUE) != 0;
  if (stopped) return false;
  if (ok && done > 0) return true;
  problem = Failure(ok ? ERROR_WRITE_FAULT : GetLastError());
  return false;
}

std::string LogFile::Failure(unsigned long error) const {
  return "cannot write log file " + path_ + ": " + SystemMessage(error);
}

}  // namespace win32
