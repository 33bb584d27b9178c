#pragma once
// The file behind --log on Windows: opened once at startup for appending
// (created when missing, never truncated, others may read it meanwhile), one
// WriteFile per line with a CR LF end, so each line is on disk as soon as it is
// complete and the lines of two runs never mix within a line. A log that cannot
// be written any more (a full disk) stops: the radio test goes on without it,
// and problem() says why.

#include <optional>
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

  // Appends `line` and a line end; after the first failure, nothing.
  void WriteLine(std::string_view line) override;

  // "cannot write log file PATH: reason" once a write has failed.
  const std::optional<std::string>& problem() const { return problem_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  std::optional<std::string> problem_;
};

}  // namespace win32
