#pragma once
// A termios serial device behind platform::SerialPort.
//
// The device is opened and locked once, by the constructor, and closed once, by
// the destructor. Open() and Close() only change the settings and the modem
// lines of that one descriptor, so the modem never sees the RTS pulse that a
// real reopen gives, and no other program can take the port in between.
//
// Acquiring (the constructor), in this order:
//   - the port's lock files (port_lock.h) are checked;
//   - open(O_RDWR | O_NOCTTY | O_NONBLOCK); the path must be a terminal device;
//   - the descriptor is locked (port_lock.h); held by another program: "in use";
//   - RTS dropped at once (the kernel raises DTR and RTS on open);
//   - a device without modem-control lines (a pty, some adapters) is refused
//     unless ignore_dsr is set; then every modem-line call is skipped.
// Every failure throws platform::PlatformError naming the device, the system's
// reason and what to do; nothing is left open or locked.
//
// After construction the port is "closed": DTR and RTS off.
//
//   Open(settings)   raw 8-bit line at the speed and framing of `settings`, no flow
//                    control, bytes with line errors delivered as they are; DTR
//                    on, RTS as settings.rts_on; receive buffer emptied.
//   Close()          DTR and RTS off; receive buffer emptied.
//   Write(bytes)     returns once the bytes have left the port. A device that has
//                    not taken them within their line time (10 bits a byte) plus
//                    the write slack throws PlatformError.
//   BytesWaiting()   FIONREAD; never waits.
//   Read(count)      the next `count` waiting bytes; never waits.
//   DsrIsOn()        TIOCMGET on every call; false on a device without the lines.
// A read or write error, or a hang-up (device unplugged, other end of a pty
// closed), throws PlatformError. The destructor drops DTR and RTS and closes.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/posix/port_lock.h"
#include "platform/serial_port.h"

namespace posix {

struct SerialDeviceOptions {
  // Accept a device without modem-control lines (DSR, DTR, RTS).
  bool ignore_dsr = false;
  // Where UUCP lock files live.
  std::string lock_dir = "/var/lock";
  // What a write may take beyond the line time of its bytes.
  std::chrono::milliseconds write_slack{2000};
};

class SerialDevice final : public platform::SerialPort {
 public:
  // Acquires `path` as described above. Throws platform::PlatformError.
  explicit SerialDevice(std::string path, SerialDeviceOptions options = {});
  ~SerialDevice() override;
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  void Open(const platform::LineSettings& settings) override;
  void Close() override;
  void Write(std::string_view bytes) override;
  std::size_t BytesWaiting() override;
  std::string Read(std::size_t count) override;
  bool DsrIsOn() override;
  bool DsrNeedsPolling() const override { return true; }
  std::string Describe() const override { return path_; }

  // The descriptor, for the clock to wait on received bytes.
  int fd() const { return fd_; }
  // False for a pty or an adapter without DTR, RTS and DSR.
  bool HasModemLines() const { return has_modem_lines_; }

 private:
  void SetModemLines(int request, int lines);
  [[noreturn]] void Fail(std::string_view what, int error) const;
  [[noreturn]] void TimedOut(std::chrono::milliseconds limit) const;
  void WaitWritable(std::chrono::steady_clock::time_point deadline,
                    std::chrono::milliseconds limit);
  void Drain(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds limit);

  std::string path_;
  SerialDeviceOptions options_;
  PortLock lock_;
  int fd_ = -1;
  bool has_modem_lines_ = true;
  int speed_ = 1200;
};

}  // namespace posix
