#include "platform/win32/log_file.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "os/win32/system_text.h"
#include "platform/errors.h"

namespace win32 {

namespace {

std::uint64_t LinesIn(std::string_view bytes) {
  return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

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
    : path_(std::move(path)), buffer_bytes_(buffer_bytes) {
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
  queued_ = overlapped_ || GetFileType(handle_) != FILE_TYPE_DISK;
  if (!queued_) return;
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
  writer_ = std::thread([this] { Drain(); });
}

LogFile::~LogFile() {
  Finish(kLogFlushTime);
  CloseHandle(handle_);
  if (stop_event_ != nullptr) CloseHandle(stop_event_);
  if (io_event_ != nullptr) CloseHandle(io_event_);
  if (writer_thread_ != nullptr) CloseHandle(writer_thread_);
}

void LogFile::WriteLine(std::string_view line) {
  const std::lock_guard lock(mutex_);
  if (problem_ || stopping_) return;
  if (queued_) {
    if (queue_.size() + line.size() + 2 > buffer_bytes_) {
      ++dropped_;
      return;
    }
    queue_ += line;
    queue_ += "\r\n";
    queued_or_stopped_.notify_one();
    return;
  }
  std::string text(line);
  text += "\r\n";
  DWORD written = 0;
  if (!WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    Failed(GetLastError());
  }
}

std::optional<std::string> LogFile::problem() const {
  const std::lock_guard lock(mutex_);
  return problem_;
}

std::uint64_t LogFile::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

std::uint64_t LogFile::Finish(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  if (!writer_.joinable()) return dropped_;
  written_.wait_for(lock, limit, [this] { return (queue_.empty() && !writing_) || problem_; });
  queued_or_stopped_.notify_one();
  SetEvent(stop_event_);
  // A write on a device that waits is cancelled until the writer has seen the
  // stop (it may be just about to write again).
  while (!drained_) {
    if (writer_thread_ != nullptr) CancelSynchronousIo(writer_thread_);
    written_.wait_for(lock, std::chrono::milliseconds(10));
  }
  lock.unlock();
  writer_.join();
  lock.lock();
  return dropped_;
}

void LogFile::Drain() {
  HANDLE self = nullptr;
  if (!overlapped_) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  }
  std::unique_lock lock(mutex_);
  writer_thread_ = self;
  for (;;) {
    queued_or_stopped_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty() || problem_) break;
    std::string batch;
    batch.swap(queue_);
    writing_ = true;
    lock.unlock();
    std::size_t written = 0;
    const bool whole = WriteOut(batch, written);
    lock.lock();
    writing_ = false;
    if (!whole) {
      // A line cut by the stop counts as dropped, like those after it; a log
      // that failed says so itself.
      if (!problem_) dropped_ += LinesIn(std::string_view(batch).substr(written));
      break;
    }
    written_.notify_all();
  }
  if (!problem_) dropped_ += LinesIn(queue_);
  queue_.clear();
  drained_ = true;
  written_.notify_all();
}

bool LogFile::WriteOut(std::string_view bytes, std::size_t& written) {
  while (written < bytes.size()) {
    if (WaitForSingleObject(stop_event_, 0) == WAIT_OBJECT_0) return false;
    const auto size = static_cast<DWORD>(std::min(bytes.size() - written, kMostAWrite));
    DWORD done = 0;
    const bool ok = WriteSome(bytes.data() + written, size, done);
    written += done;
    if (!ok) return false;
  }
  return true;
}

bool LogFile::WriteSome(const char* bytes, unsigned long size, unsigned long& done) {
  done = 0;
  if (!overlapped_) {
    if (WriteFile(handle_, bytes, size, &done, nullptr) && done > 0) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_OPERATION_ABORTED) return false;  // cancelled by Finish
    const std::lock_guard lock(mutex_);
    Failed(done == 0 && error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
    return false;
  }
  OVERLAPPED request{};
  request.hEvent = io_event_;
  ResetEvent(io_event_);
  bool stopped = false;
  if (!WriteFile(handle_, bytes, size, nullptr, &request) && GetLastError() != ERROR_IO_PENDING) {
    const DWORD error = GetLastError();
    const std::lock_guard lock(mutex_);
    Failed(error);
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
  const DWORD error = ok ? ERROR_WRITE_FAULT : GetLastError();
  const std::lock_guard lock(mutex_);
  Failed(error);
  return false;
}

void LogFile::Failed(unsigned long error) {
  if (!problem_) problem_ = "cannot write log file " + path_ + ": " + SystemMessage(error);
}

}  // namespace win32
