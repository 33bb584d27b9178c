#pragma once
// What the system tells of a device without opening it: each system its own
// way (platform/linux: sysfs and the kernel's device numbers).

#include <sys/types.h>

#include <string>

namespace posix {

// What can be told of `path` without opening it.
enum class Presence {
  kAbsent,     // no such path, not a character device, or the system says no
  kPresent,    // a terminal device the system knows (on Linux with a UART, for the serial core)
  kOpenTells,  // a character device the system cannot tell of (a pty): only an open can
};
Presence LookWithoutOpening(const std::string& path, const std::string& sysfs_root = "/sys");

// True when `device` is that of /dev/tty, whatever name it is reached by.
bool IsControllingTerminal(dev_t device);

}  // namespace posix
