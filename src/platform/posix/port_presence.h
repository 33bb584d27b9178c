#pragma once
// Whether a serial port is there, found without opening it where the system
// can tell (device_lookup.h): an on-board port's device node exists even when
// the PC has no UART behind it, and opening a real port would raise DTR and RTS.

#include <optional>
#include <string>

#include "platform/posix/device_lookup.h"
#include "platform/services.h"

namespace posix {

// True when `path` exists, is a character device and a terminal device, and, for a
// port of the serial core (ttyS...), shows a real UART. Only a device the lookup
// cannot tell of (a pty) is opened to ask isatty().
bool PortPresent(const std::string& path, const std::string& sysfs_root = "/sys");

// True when `path` is the terminal this program runs in: that of standard
// input, output or error, or /dev/tty.
bool IsOwnTerminal(const std::string& path);

// The device COM`port_number` stands for without --device: /dev/ttyS0 for COM1.
std::string DefaultDevicePath(int port_number);

// COM1 to COM4 as /dev/ttyS0 to /dev/ttyS3, except that `device_path`, when given,
// stands for port `device_port` (the one selected with --device). A port found
// is not looked for again: main finds it before it opens and locks it, the
// engine asks once more at its start, and the program holds it from then on.
class DevicePortPresence final : public platform::PortPresence {
 public:
  DevicePortPresence(int device_port, std::optional<std::string> device_path,
                     std::string sysfs_root = "/sys");

  // Main's look before it locks and opens the port, which does not open it:
  // unless absent, the port counts as found, and for kOpenTells the open that
  // follows is the test (one that fails ends the run).
  Presence LookBeforeOpening(int port_number);
  bool Present(int port_number) override;
  std::string DevicePath(int port_number) const;

 private:
  int device_port_;
  std::optional<std::string> device_path_;
  std::string sysfs_root_;
  int found_ = 0;
};

}  // namespace posix
