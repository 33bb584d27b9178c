/*
 * Reopens a descriptor through /proc, so the result has file status flags of its own.
 */
#include "platform/posix/own_description.h"

#include <fcntl.h>

#include <string>

namespace posix {

UniqueFd OpenOwnDescription(int fd, int flags) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return UniqueFd(::open(self.c_str(), flags));
}

}  // namespace posix
