#pragma once
// The file behind --log on Windows: opened once at startup for appending
// (created when missing, never truncated, others may read it meanwhile), one
// WriteFile per line with a CR LF end, so each line is on disk as soon as it is
// complete and the lines of two runs never mix within a line.

#include <string>
#include <string_view>

#include "platform/logged_port.h"

namespace win32 {

class LogFile final : public platform::LineSink {
 public:
  // Throws platform::PlatformError "cannot open log file PATH: reason".
  explicit LogFile(std::string path);
  ~LogFile() override;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Throws platform::PlatformError "cannot write log file PATH: reason".
  void WriteLine(std::string_view line) override;

 private:
  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace win32
