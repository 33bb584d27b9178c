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
//   Write(bytes)     returns once the bytes have left the port: the transmitter
//                    empty (where the driver says so) and, on a line with modem
//                    lines, never before their line time (10 bits a byte) from
//                    the first byte written, so RTS outlasts them. A driver
//                    whose transmitter never says it is empty is taken at the line
//                    time. A device that has not taken the bytes into its output
//                    queue within their line time plus the write slack throws
//                    PlatformError. Every wait in it lets
//                    the stop signals through: when one asks the program to end,
//                    the output still queued is discarded, DTR and RTS drop, and
//                    Write returns at once.
//   BytesWaiting()   FIONREAD; never waits. Right after a wait whose poll saw
//                    nothing to read (SetNothingWaiting), 0 without asking: bytes
//                    that came since are seen by the look after it.
//   Read(count)      the next `count` waiting bytes; never waits.
//   DsrIsOn()        TIOCMGET on every call; false on a device without the lines.
//   dsr_wake_fd()    readable from a change of DSR until DsrIsOn() is called: a
//                    thread waits in TIOCMIWAIT. A driver without TIOCMIWAIT makes
//                    it readable once and DsrNeedsPolling() true from then on.
// A read or write error, or a hang-up (device unplugged, other end of a pty
// closed), throws PlatformError. The destructor drops DTR and RTS and closes.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "os/posix/unique_fd.h"
#include "platform/posix/port_lock.h"
#include "platform/serial_port.h"
#include "platform/stop_signal.h"

namespace posix {

struct SerialDeviceOptions {
  // Accept a device without modem-control lines (DSR, DTR, RTS).
  bool ignore_dsr = false;
  // Where UUCP lock files live.
  std::string lock_dir = "/var/lock";
  // What a write may take beyond the line time of its bytes.
  std::chrono::milliseconds write_slack{2000};
  // Asked during the waits of a write; none: a write is never cut short.
  platform::StopSignal* stop = nullptr;
};

class DsrWatch;

class SerialDevice final : public platform::SerialPort {
 public:
  // Acquires `path` as described above. Throws platform::PlatformError.
  explicit SerialDevice(std::string path, SerialDeviceOptions options = {});
  ~SerialDevice() override;
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  void Open(const platform::LineSettings& settings) override;
  void Close() override;
  std::size_t Write(std::string_view bytes) override;
  std::size_t BytesWaiting() override;
  // Whether a poll of the descriptor has just seen nothing to read.
  void SetNothingWaiting(bool nothing) { nothing_waiting_ = nothing; }
  std::string Read(std::size_t count) override;
  bool DsrIsOn() override;
  bool DsrNeedsPolling() const override;
  std::string Describe() const override { return path_; }

  // The descriptor, for the clock to wait on received bytes.
  int fd() const { return fd_.get(); }
  // False for a pty or an adapter without DTR, RTS and DSR.
  bool HasModemLines() const { return has_modem_lines_; }
  // See above; -1 for a device without modem lines.
  int dsr_wake_fd() const;

 private:
  void SetModemLines(int request, int lines);
  [[noreturn]] void Fail(std::string_view what, int error) const;
  [[noreturn]] void TimedOut(std::chrono::milliseconds limit) const;
  // Each returns false when a stop signal came during the wait.
  bool WaitWritable(std::chrono::steady_clock::time_point deadline,
                    std::chrono::milliseconds limit);
  bool Drain(std::chrono::steady_clock::time_point line_done,
             std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds limit);
  bool Sleep(short events, std::chrono::milliseconds at_most,
             std::chrono::steady_clock::time_point deadline);
  // Discards what has not left yet, drops DTR and RTS; returns how many of the
  // `written` bytes had left.
  std::size_t CutShort(std::size_t written);

  std::string path_;
  SerialDeviceOptions options_;
  PortLock lock_;
  UniqueFd fd_;
  bool has_modem_lines_ = true;
  int speed_ = 1200;
  sigset_t wait_mask_{};
  std::unique_ptr<DsrWatch> dsr_watch_;
  bool nothing_waiting_ = false;
  // The transmitter never said it was empty: the line time alone is waited for.
  bool transmitter_silent_ = false;
};

}  // namespace posix
