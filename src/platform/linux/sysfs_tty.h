#pragma once
// What sysfs tells of a character device, found without opening it.

#include <string>

namespace posix {

// What sysfs tells about character device major:minor under `sysfs_root`.
enum class SysfsTty {
  kNoEntry,  // sysfs does not know it (ptys)
  kNotTty,   // some other kind of device
  kNoUart,   // a serial port whose UART type is 0 (unknown): not installed
  kTty,      // a terminal device
};
SysfsTty LookUpTty(const std::string& sysfs_root, unsigned major, unsigned minor);

}  // namespace posix
