#pragma once
// The file behind --log: opened once at startup for appending (created with mode
// 0644 less the umask when missing, never truncated, not inherited by children),
// one write(2) per line, so each line is on disk as soon as it is complete and
// lines of two runs never mix within a line.
//
// Opening never blocks: a FIFO that nobody reads is refused rather than waited
// for; a regular file, a FIFO with a reader and a character device are taken.
// A log that cannot be written any more (a full disk) stops: the radio test
// goes on without it, and problem() says why.

#include <optional>
#include <string>
#include <string_view>

#include "os/posix/unique_fd.h"
#include "platform/logged_port.h"

namespace posix {

class LogFile final : public platform::LineSink {
 public:
  // Throws platform::PlatformError "cannot open log file PATH: reason".
  explicit LogFile(std::string path);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends `line` and a line end; after the first failure, nothing.
  void WriteLine(std::string_view line) override;

  // "cannot write log file PATH: reason" once a write has failed.
  const std::optional<std::string>& problem() const { return problem_; }

 private:
  std::string path_;
  UniqueFd fd_;
  std::optional<std::string> problem_;
};

}  // namespace posix
