#pragma once
// A file description of our own for a descriptor we inherited, so that flags
// set on it (O_NONBLOCK) leave the one we share with others alone. Each system
// has its own way (platform/linux: opening /proc/self/fd/N).

#include "os/posix/unique_fd.h"

namespace posix {

// `fd` opened anew with `flags`; an invalid descriptor with errno set when it
// cannot be.
UniqueFd OpenOwnDescription(int fd, int flags);

}  // namespace posix
