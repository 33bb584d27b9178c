#pragma once
// What the system tells of a device without opening it: each system its own
// way (platform/linux: sysfs and the kernel's device numbers).

#include <sys/types.h>

#include <string>

namespace posix {

// What can be told of `path` without opening it.
enum class Presence {
  kAbsent,     // no such path, not a character device, or sysfs says no
  kPresent,    // a terminal device sysfs knows (with a UART, for the serial core)
  kOpenTells,  // a character device sysfs does not know (a pty): only an open can tell
};
Presence LookWithoutOpening(const std::string& path, const std::string& sysfs_root = "/sys");

// True when `device` is that of /dev/tty, whatever name it is reached by.
bool IsControllingTerminal(dev_t device);

}  // namespace posix
