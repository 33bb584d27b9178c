#pragma once
// The COM ports of this PC, found the Windows way and without opening one
// (opening a port raises its DTR and RTS): the serial ports the drivers list
// under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, and the DOS device names
// (QueryDosDevice) for ports some drivers only make there.

#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace win32 {

struct ComPortInfo {
  std::string name;    // "COM3"
  std::string device;  // "\Device\VCP0": the driver's device, which says what it is
  friend bool operator==(const ComPortInfo&, const ComPortInfo&) = default;
};

// In COM number order, each name once.
std::vector<ComPortInfo> ListComPorts();

// The --list-ports output, one line a port, or "no serial ports found".
std::string FormatComPortList(const std::vector<ComPortInfo>& ports);

// The port that COM`port_number` stands for: "COM1" for 1, or `device` (from
// --device) for the port selected on the command line.
class ComPortPresence final : public platform::PortPresence {
 public:
  ComPortPresence(int device_port, std::optional<std::string> device)
      : device_port_(device_port), device_(std::move(device)) {}

  bool Present(int port_number) override;
  std::string PortName(int port_number) const;

 private:
  int device_port_;
  std::optional<std::string> device_;
};

}  // namespace win32
