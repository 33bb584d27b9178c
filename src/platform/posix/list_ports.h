#pragma once
// The serial ports of this machine with their stable names, for --list-ports.
// No device is opened: opening a port would raise its DTR and RTS. Each system
// finds them its own way (platform/linux: sysfs, and the names udev gives them in
// /dev/serial/by-id); the list's format is the same on all.

#include <string>
#include <vector>

namespace posix {

struct PortInfo {
  std::string device;       // "/dev/ttyUSB0"
  int com_port = 0;         // 1 to 4 for /dev/ttyS0 to /dev/ttyS3, else 0
  std::string usb_id;       // "0403:6001" (vendor:product); empty for on-board ports
  std::string description;  // "FTDI FT232R USB UART", "on-board serial port (16550A)"
  // The links of the by-id directory that lead to the device, in name order:
  // names that stay the same when the adapter is plugged in again.
  std::vector<std::string> by_id;

  friend bool operator==(const PortInfo&, const PortInfo&) = default;
};

// The directory of the stable names: $LINKCHK_SERIAL_BY_ID when set and not
// empty, else /dev/serial/by-id.
std::string SerialByIdDirectory();

// On-board ttyS ports with a real UART, then USB adapters (ttyUSB*) and USB modems
// (ttyACM*), each in number order, each with the links of `by_id_dir` that lead
// to it. A link to a terminal device that sysfs does not list (a pty) adds that
// device as a "serial device", after the others in path order. Unreadable
// entries and links that lead nowhere or to another kind of device are left out.
std::vector<PortInfo> ListSerialPorts(const std::string& sysfs_root, const std::string& by_id_dir);

// The --list-ports output, one line a port and one below it for each of its
// stable names, or "no serial ports found".
std::string FormatPortList(const std::vector<PortInfo>& ports);

}  // namespace posix
