/*
 * Builds the whole list as one string in a single pass over the ports, noting on the way which
 * closing hints apply.
 */
#include "platform/posix/list_ports.h"

#include <algorithm>

namespace posix {

std::string FormatPortList(const std::vector<PortInfo>& ports) {
  if (ports.empty()) return "no serial ports found\n";
  std::string text;
  const PortInfo* first_usb = nullptr;
  bool stable_names = false;
  for (const auto& port : ports) {
    std::string line = port.device;
    // At least one blank follows the name: "/dev/ttyUSB0" (12 characters) is padded to 15, a
    // 20-character name to 21.
    line.resize(std::max<std::size_t>(line.size() + 1, 15), ' ');
    std::string com = port.com_port ? "COM" + std::to_string(port.com_port) : "";
    // Without a COM number this is six blanks, which keeps the next column in place.
    com.resize(6, ' ');
    line += com;
    if (!port.usb_id.empty()) {
      line += port.usb_id + "  ";
      if (!first_usb) first_usb = &port;
    }
    text += line + port.description + "\n";
    for (const std::string& name : port.by_id) text += "  also " + name + "\n";
    stable_names = stable_names || !port.by_id.empty();
  }
  if (first_usb) {
    text += "A USB port stands for a COM port with --device, for example: linkchk --device " +
            first_usb->device + " /1\n";
  }
  // Printed once, however many ports have such names.
  if (stable_names) {
    text +=
        "An \"also\" name stays the same when the adapter is plugged in again; --device "
        "takes it too\n";
  }
  return text;
}

}  // namespace posix
