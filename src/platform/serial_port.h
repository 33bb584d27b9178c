#pragma once
// The serial port as the engine uses it, and what each call leaves behind.
//
// The port is acquired once, before the engine starts (a real device is opened
// and locked by main), and released once at the end. Inside the run the engine
// only moves it between three states, exactly as the modem must see them:
//
//   closed                       DTR off, RTS off; unread input is discarded
//   opened, settings.rts_on      DTR on,  RTS on   (the radio transmits)
//   opened, !settings.rts_on     DTR on,  RTS off  (the radio listens)
//
// Every opening starts with an empty receive buffer. Every failure of the device
// (read or write error, device gone, a write that cannot finish within its line
// time plus 2 s) throws platform::PlatformError naming the device and the reason.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/line_settings.h"

namespace platform {

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Applies `settings` (speed, framing, raw mode), raises DTR, sets RTS as the
  // settings say, and empties the receive buffer. Never waits for a modem line.
  virtual void Open(const LineSettings& settings) = 0;

  // Drops DTR and RTS and discards unread input.
  virtual void Close() = 0;

  // Writes every byte and returns once they have left the port (on the air,
  // for a simulated modem). Only called while open. Returns how many left:
  // all of them, unless a request to end the program cut the write short.
  virtual std::size_t Write(std::string_view bytes) = 0;

  // Bytes received and not yet read; never waits.
  virtual std::size_t BytesWaiting() = 0;

  // Exactly `count` bytes that are waiting (count <= BytesWaiting()).
  virtual std::string Read(std::size_t count) = 0;

  // The modem's Data Set Ready line, read afresh on every call.
  virtual bool DsrIsOn() = 0;

  // True when a change of DSR cannot wake TickClock::Idle, so that waiting
  // loops must look again every few milliseconds.
  virtual bool DsrNeedsPolling() const = 0;

  // The device in messages: "/dev/ttyUSB0", "simulated KM-450 on channel default".
  virtual std::string Describe() const = 0;
};

}  // namespace platform
