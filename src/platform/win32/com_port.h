#pragma once
// A COM port behind platform::SerialPort, on a handle opened for synchronous
// I/O (overlapped I/O and WaitCommEvent behave differently from one driver to
// the next; nothing here depends on them).
//
// The port is opened once, by the constructor, with no sharing (Windows lets
// one program at a time have a COM port), and closed once, by the destructor.
// Open() and Close() only change the settings and the modem lines of that one
// handle, so the modem never sees what a real reopen would do to the lines.
//
// Acquiring (the constructor):
//   - CreateFileW("\\.\COMn"): a port another program has is "in use", a port
//     that does not exist is named with what to do;
//   - DTR and RTS dropped at once (EscapeCommFunction);
//   - reads that never wait (COMMTIMEOUTS: MAXDWORD interval, no totals), writes
//     bounded by their line time plus the write slack;
//   - a port without modem-control lines (GetCommModemStatus or
//     EscapeCommFunction fails: a virtual port, some adapters, a pty under wine)
//     is refused unless ignore_dsr is set; then every modem-line call is skipped.
// Every failure throws platform::PlatformError naming the port, the system's
// message and what to do; nothing is left open.
//
//   Open(settings)   the speed and framing of `settings` (SetCommState), binary,
//                    no flow control, bytes with line errors delivered as they
//                    are; DTR on, RTS as settings.rts_on; receive buffer purged.
//   Close()          DTR and RTS off; receive buffer purged.
//   Write(bytes)     WriteFile, then waits until the driver's output queue is
//                    empty; a port that has not taken the bytes within their line
//                    time (10 bits a byte) plus the slack throws PlatformError.
//   BytesWaiting()   ClearCommError's count of received bytes; never waits.
//   Read(count)      the next `count` waiting bytes; never waits.
//   DsrIsOn()        GetCommModemStatus on every call; false without the lines.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace win32 {

struct ComPortOptions {
  bool ignore_dsr = false;
  std::chrono::milliseconds write_slack{2000};
};

// The device path of a port name: "COM7" and "com7" are "\\.\COM7" (the only
// form that reaches COM10 and above); a path given whole is kept.
std::wstring ComDevicePath(std::string_view name);

class ComPort final : public platform::SerialPort {
 public:
  // `name` is "COM1" or a device path. Throws platform::PlatformError.
  explicit ComPort(std::string name, ComPortOptions options = {});
  ~ComPort() override;
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  void Open(const platform::LineSettings& settings) override;
  void Close() override;
  std::size_t Write(std::string_view bytes) override;
  std::size_t BytesWaiting() override;
  std::string Read(std::size_t count) override;
  bool DsrIsOn() override;
  bool DsrNeedsPolling() const override { return true; }
  std::string Describe() const override { return name_; }

  bool HasModemLines() const { return has_modem_lines_; }

 private:
  void SetLine(unsigned long function);
  void Purge();
  void SetWriteTimeouts();
  [[noreturn]] void Fail(std::string_view what, unsigned long error) const;

  std::string name_;
  ComPortOptions options_;
  void* handle_ = nullptr;
  bool has_modem_lines_ = true;
  int speed_ = 1200;
};

}  // namespace win32
