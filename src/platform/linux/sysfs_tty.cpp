/*
 * Judges a character device by its numbers in sysfs. LookWithoutOpening gets the numbers from stat
 * and turns LookUpTty's answer into a presence, leaving devices sysfs does not list to an open.
 */
#include "platform/linux/sysfs_tty.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/device_lookup.h"

namespace posix {
namespace fs = std::filesystem;

SysfsTty LookUpTty(const std::string& sysfs_root, unsigned major, unsigned minor) {
  const fs::path entry =
      fs::path(sysfs_root) / "dev" / "char" / (std::to_string(major) + ":" + std::to_string(minor));
  std::error_code error;
  if (!fs::exists(entry, error)) return SysfsTty::kNoEntry;
  // The link leads to the device's class directory, whose last part names the kind.
  const fs::path subsystem = fs::canonical(entry / "subsystem", error);
  if (error || subsystem.filename() != "tty") return SysfsTty::kNotTty;
  // Serial-core ports carry their UART type; 0 is PORT_UNKNOWN, a port the kernel
  // reserved but found no UART for.
  std::ifstream type_file(entry / "type");
  int type = 0;
  // Only a type that reads as 0 rules the port out; ttys without the attribute, such as USB
  // adapters, pass.
  if (type_file && (type_file >> type) && type == 0) return SysfsTty::kNoUart;
  return SysfsTty::kTty;
}

Presence LookWithoutOpening(const std::string& path, const std::string& sysfs_root) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return Presence::kAbsent;
  switch (LookUpTty(sysfs_root, ::major(status.st_rdev), ::minor(status.st_rdev))) {
    case SysfsTty::kTty:
      return Presence::kPresent;
    case SysfsTty::kNotTty:
    case SysfsTty::kNoUart:
      return Presence::kAbsent;
    case SysfsTty::kNoEntry:
      break;
  }
  return Presence::kOpenTells;
}

bool IsControllingTerminal(dev_t device) {
  // Device 5:0 is /dev/tty on Linux; comparing numbers sees through links and other names.
  return device == ::makedev(5, 0);
}

}  // namespace posix
