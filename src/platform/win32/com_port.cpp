/*
 * Runs a serial line through blocking Win32 calls on a single device handle. The constructor
 * acquires the port and finds out whether it has modem lines; has_modem_lines_ then decides
 * whether later calls touch those lines at all. Open must come before traffic that needs
 * particular settings, since it also records speed_, from which both the driver's write time-out
 * and Write's own deadline are worked out. Failing system calls mostly end in Fail, which adds the
 * port name and the system's message.
 */
#include "platform/win32/com_port.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "os/win32/system_text.h"
#include "platform/errors.h"

namespace win32 {

using namespace std::chrono_literals;
using platform::PlatformError;

namespace {

constexpr DWORD kQueueBytes = 4096;

// Accepts COM in either case followed by one to three digits, so "com7" and "COM123" match but
// "COM1234" and a full device path do not. The length test comes first because the loop indexes
// three characters unchecked.
bool IsComName(std::string_view name) {
  if (name.size() < 4 || name.size() > 6) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
  }
  return std::all_of(name.begin() + 3, name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string Upper(std::string_view name) {
  std::string text(name);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Milliseconds that `count` bytes take on the line at `speed` (10 bits a byte).
std::chrono::milliseconds LineTime(std::size_t count, int speed) {
  // One byte at 1200 takes 10000 / 1200 = 8, plus 1, so 9 ms; 120 bytes take 1001 ms. The added
  // millisecond makes up for the fraction lost in the division, and max() prevents a division by
  // zero.
  return std::chrono::milliseconds(static_cast<long long>(count) * 10'000 / std::max(speed, 1) + 1);
}

}  // namespace

std::wstring ComDevicePath(std::string_view name) {
  if (IsComName(name)) return L"\\\\.\\" + Widen(Upper(name));
  return Widen(name);
}

ComPort::ComPort(std::string name, ComPortOptions options)
    : name_(IsComName(name) ? Upper(name) : std::move(name)), options_(options) {
  // Built from name_, because the parameter may already have been moved from in the initialiser
  // list.
  const std::wstring path = ComDevicePath(name_);
  handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    // Saved at once, before another system call can replace the thread's last error.
    const DWORD error = GetLastError();
    handle_ = nullptr;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
      throw PlatformError(name_ + " is in use by another program (" + SystemMessage(error) +
                          "). Close the other terminal or modem program and start again.");
    }
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      throw PlatformError("there is no " + name_ + " (" + SystemMessage(error) +
                          "). linkchk --list-ports shows the ports found; Device Manager, under"
                          " \"Ports (COM & LPT)\", shows the number Windows gave your adapter.");
    }
    Fail("cannot open", error);
  }
  // The destructor does not run for an object whose constructor throws, so a failure from here on
  // has to close the handle itself before passing the exception on.
  try {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) Fail("cannot use the settings of", GetLastError());
    SetupComm(handle_, kQueueBytes, kQueueBytes);
    DWORD status = 0;
    // The chain stops at the first call that fails. Its success means the status can be read and
    // both lines have really been dropped.
    has_modem_lines_ = GetCommModemStatus(handle_, &status) &&
                       EscapeCommFunction(handle_, CLRRTS) && EscapeCommFunction(handle_, CLRDTR);
    if (!has_modem_lines_ && !options_.ignore_dsr) {
      throw PlatformError(
          name_ + " has no modem-control lines (DSR, DTR, RTS): " + SystemMessage(GetLastError()) +
          ". A KM-450 needs them; for a line without them start with --ignore-dsr.");
    }
    COMMTIMEOUTS timeouts{};
    // SetWriteTimeouts later reads these values back and changes just the write fields, so the
    // non-waiting reads chosen here survive every Open.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!SetCommTimeouts(handle_, &timeouts)) Fail("cannot set time-outs on", GetLastError());
    SetWriteTimeouts();
    Purge();
  } catch (...) {
    CloseHandle(handle_);
    throw;
  }
}

ComPort::~ComPort() {
  // Calls EscapeCommFunction directly instead of SetLine, which can throw: an exception leaving a
  // destructor would end the program. A failure here is ignored.
  if (has_modem_lines_) {
    EscapeCommFunction(handle_, CLRRTS);
    EscapeCommFunction(handle_, CLRDTR);
  }
  CloseHandle(handle_);
}

// The error code comes in as an argument, so it is fetched before the message is put together and
// cannot be overwritten by that work.
void ComPort::Fail(std::string_view what, unsigned long error) const {
  throw PlatformError(std::string(what) + " " + name_ + ": " + SystemMessage(error) +
                      ". Check that the adapter is plugged in and that no other program uses it.");
}

void ComPort::SetLine(unsigned long function) {
  // Reached without modem lines when ignore_dsr let the constructor accept such a port; Open and
  // Close can then run unchanged.
  if (!has_modem_lines_) return;
  if (!EscapeCommFunction(handle_, function)) Fail("cannot set the modem lines of", GetLastError());
}

void ComPort::Purge() {
  // Discards received bytes and pending reads; output still queued is left alone. ClearCommError
  // then resets any line error the driver has recorded.
  if (!PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT)) Fail("cannot empty", GetLastError());
  DWORD errors = 0;
  ClearCommError(handle_, &errors, nullptr);
}

void ComPort::SetWriteTimeouts() {
  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(handle_, &timeouts)) Fail("cannot set time-outs on", GetLastError());
  // The driver allows multiplier times bytes plus constant. At 1200 with the default slack, 100
  // bytes get 100 * 9 + 2000 = 2900 ms, a little more than the 2834 ms Write allows itself,
  // because the rounding up is repeated per byte.
  timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(LineTime(1, speed_).count());
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(options_.write_slack.count());
  if (!SetCommTimeouts(handle_, &timeouts)) Fail("cannot set time-outs on", GetLastError());
}

void ComPort::Open(const platform::LineSettings& settings) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Starting from the current state keeps the driver's values in the fields that are not set
  // below.
  if (!GetCommState(handle_, &dcb)) Fail("cannot read the settings of", GetLastError());
  dcb.BaudRate = static_cast<DWORD>(settings.speed);
  dcb.ByteSize = static_cast<BYTE>(settings.data_bits);
  // Any value other than 2 selects one stop bit.
  dcb.StopBits = settings.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  switch (settings.parity) {
    case platform::Parity::kNone:
      dcb.Parity = NOPARITY;
      break;
    case platform::Parity::kEven:
      dcb.Parity = EVENPARITY;
      break;
    case platform::Parity::kOdd:
      dcb.Parity = ODDPARITY;
      break;
  }
  dcb.fBinary = TRUE;
  dcb.fParity = settings.parity != platform::Parity::kNone;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  // The lines as they are to be: SetCommState applies them with the settings.
  dcb.fDtrControl = has_modem_lines_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fRtsControl = has_modem_lines_ && settings.rts_on ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  if (!SetCommState(handle_, &dcb)) Fail("cannot apply 1200 8N1 (SetCommState) to", GetLastError());
  // speed_ has to be updated before SetWriteTimeouts, which reads it. Purge comes last, so bytes
  // received under the previous settings or while the lines changed are thrown away.
  speed_ = settings.speed;
  SetWriteTimeouts();
  SetLine(SETDTR);
  SetLine(settings.rts_on ? SETRTS : CLRRTS);
  Purge();
}

void ComPort::Close() {
  SetLine(CLRDTR);
  SetLine(CLRRTS);
  Purge();
}

std::size_t ComPort::Write(std::string_view bytes) {
  // One deadline covers both handing over the bytes and draining the queue: 120 bytes at 1200 with
  // the default slack get 1001 + 2000 = 3001 ms.
  const auto limit = LineTime(bytes.size(), speed_) + options_.write_slack;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                   nullptr)) {
      Fail("cannot write to", GetLastError());
    }
    done += written;
    // When its time-out expires, WriteFile can succeed with fewer bytes than asked. Partial
    // progress is continued until the deadline, no progress at all fails at once, and a complete
    // hand-over passes even if it was late.
    if (done < bytes.size() && (written == 0 || std::chrono::steady_clock::now() >= deadline)) {
      throw PlatformError(
          name_ + " did not take " + std::to_string(bytes.size()) + " bytes within " +
          std::to_string(limit.count()) +
          " ms. Check the adapter and its cable, and that no flow control holds it.");
    }
  }
  // Drained when the driver's output queue is empty; bounded, unlike FlushFileBuffers.
  for (;;) {
    // An empty `bytes` comes straight here and returns 0 once earlier output has left the queue.
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status)) Fail("cannot write to", GetLastError());
    // Tested before the deadline, so a queue that is already empty counts as success however late
    // it is.
    if (status.cbOutQue == 0) return done;
    if (std::chrono::steady_clock::now() >= deadline) {
      throw PlatformError(
          name_ + " did not send " + std::to_string(bytes.size()) + " bytes within " +
          std::to_string(limit.count()) +
          " ms. Check the adapter and its cable, and that no flow control holds it.");
    }
    std::this_thread::sleep_for(1ms);
  }
}

std::size_t ComPort::BytesWaiting() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handle_, &errors, &status)) Fail("cannot read from", GetLastError());
  return status.cbInQue;
}

std::string ComPort::Read(std::size_t count) {
  // Sized for the full request so that ReadFile can write into it, then cut to what arrived; the
  // result may be shorter than `count`, or empty.
  std::string bytes(count, '\0');
  std::size_t done = 0;
  // Reads never wait; a few turns cover a driver that hands the bytes over in parts.
  for (int turn = 0; done < count && turn < 8; ++turn) {
    DWORD read = 0;
    // Succeeding with zero bytes is normal here and merely uses up a turn.
    if (!ReadFile(handle_, bytes.data() + done, static_cast<DWORD>(count - done), &read, nullptr)) {
      Fail("cannot read from", GetLastError());
    }
    done += read;
  }
  bytes.resize(done);
  return bytes;
}

bool ComPort::DsrIsOn() {
  if (!has_modem_lines_) return false;
  DWORD status = 0;
  if (!GetCommModemStatus(handle_, &status)) Fail("cannot read DSR of", GetLastError());
  return (status & MS_DSR_ON) != 0;
}

}  // namespace win32
