#pragma once
// What a UUCP lock file's bytes say, as the programs that write them write
// them: a decimal pid with blanks, tabs, CR or LF around it and perhaps words
// after it ("%10d\n", "%-10d\n", "%d \n", "%10d\r\n", "  %d  \n",
// "%10d name user\n"), or the 4-byte binary pid of older programs. Pure: the
// caller reads the bytes and says which processes exist.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string_view>

namespace posix {

// The pid the bytes name; nothing when they name none (empty, not a number,
// digits run into other text, zero, negative, out of range).
std::optional<pid_t> PidOfLock(std::string_view bytes);

struct LockVerdict {
  enum class Kind {
    kLive,        // names a process that exists: the port is in use
    kStale,       // names a process that has ended, or ourselves from an earlier run
    kUnreadable,  // names no pid: left alone, the port refused
  };
  Kind kind = Kind::kUnreadable;
  pid_t pid = 0;
};

LockVerdict JudgeLock(std::string_view bytes, pid_t own_pid,
                      const std::function<bool(pid_t)>& process_exists);

}  // namespace posix
