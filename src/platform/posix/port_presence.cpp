/*
 * Port checks try the lookup that opens nothing first and open the device only when that lookup
 * cannot decide; the class remembers the last port found, so asking about it again touches no
 * device.
 */
#include "platform/posix/port_presence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "os/posix/unique_fd.h"

namespace posix {

bool PortPresent(const std::string& path, const std::string& sysfs_root) {
  const Presence presence = LookWithoutOpening(path, sysfs_root);
  if (presence != Presence::kOpenTells) return presence == Presence::kPresent;
  // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the device from
  // becoming the controlling terminal.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  return fd && ::isatty(fd.get()) == 1;
}

bool IsOwnTerminal(const std::string& path) {
  struct stat device {};
  if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  // /dev/tty has a device number of its own, which the comparison with the standard streams below
  // would miss.
  if (IsControllingTerminal(device.st_rdev)) return true;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat own {};
    // Comparing device numbers rather than names also matches a symlink to the terminal.
    if (::fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) && own.st_rdev == device.st_rdev) {
      return true;
    }
  }
  return false;
}

std::string DefaultDevicePath(int port_number) {
  return "/dev/ttyS" + std::to_string(port_number - 1);
}

DevicePortPresence::DevicePortPresence(int device_port, std::optional<std::string> device_path,
                                       std::string sysfs_root)
    : device_port_(device_port),
      device_path_(std::move(device_path)),
      sysfs_root_(std::move(sysfs_root)) {}

Presence DevicePortPresence::LookBeforeOpening(int port_number) {
  const Presence presence = LookWithoutOpening(DevicePath(port_number), sysfs_root_);
  if (presence != Presence::kAbsent) found_ = port_number;
  return presence;
}

bool DevicePortPresence::Present(int port_number) {
  if (port_number == found_) return true;
  if (!PortPresent(DevicePath(port_number), sysfs_root_)) return false;
  // Only a success is remembered, so an absent port is looked for again on the next call.
  found_ = port_number;
  return true;
}

std::string DevicePortPresence::DevicePath(int port_number) const {
  // With device_port_ 2 and /dev/ttyUSB0 given, port 2 yields that path and port 1 still yields
  // /dev/ttyS0.
  if (device_path_ && port_number == device_port_) return *device_path_;
  return DefaultDevicePath(port_number);
}

}  // namespace posix
