#pragma once
// The serial ports of this machine as sysfs lists them, for --list-ports. No device
// is opened: opening a port would raise its DTR and RTS.

#include <string>
#include <vector>

namespace posix {

struct PortInfo {
  std::string device;       // "/dev/ttyUSB0"
  int com_port = 0;         // 1 to 4 for /dev/ttyS0 to /dev/ttyS3, else 0
  std::string usb_id;       // "0403:6001" (vendor:product); empty for on-board ports
  std::string description;  // "FTDI FT232R USB UART", "on-board serial port (16550A)"

  friend bool operator==(const PortInfo&, const PortInfo&) = default;
};

// On-board ttyS ports with a real UART, then USB adapters (ttyUSB*) and USB modems
// (ttyACM*), each in number order. Unreadable entries are left out.
std::vector<PortInfo> ListSerialPorts(const std::string& sysfs_root = "/sys");

// The --list-ports output, one line a port, or "no serial ports found".
std::string FormatPortList(const std::vector<PortInfo>& ports);

}  // namespace posix
