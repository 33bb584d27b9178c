#pragma once
// Whether the PC has a serial port: on-board UARTs, named devices, or a
// simulated modem that hangs on any port.

namespace platform {

class PortPresence {
 public:
  virtual ~PortPresence() = default;
  // `port_number` is 1 to 4.
  virtual bool Present(int port_number) = 0;
};

}  // namespace platform
