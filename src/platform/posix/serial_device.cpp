#include "platform/posix/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "platform/posix/dsr_watch.h"
#include "platform/posix/port_lock.h"
#include "platform/posix/signals.h"
#include "platform/posix/transmitter.h"

namespace posix {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The kernel's ENOIOCTLCMD; some drivers let it through to user space.
constexpr int kNoIoctlCommand = 515;

// These errors mean that the driver has no such request, which the constructor takes as a device
// without modem lines, not as a failure.
bool MeansNoModemLines(int error) {
  return error == EINVAL || error == ENOTTY || error == kNoIoctlCommand;
}

// Besides adding the hint in Fail(), this lets Drain() tell a dead device from a driver that
// merely cannot report its queue.
bool MeansDeviceGone(int error) {
  return error == EIO || error == ENXIO || error == EBADF || error == ENODEV || error == EPIPE;
}

std::string Reason(int error) {
  return std::strerror(error);
}

platform::PlatformError Error(const std::string& text) {
  return platform::PlatformError(text);
}

platform::PlatformError OpenError(const std::string& path, int error) {
  std::string text = "cannot open " + path + ": " + Reason(error);
  switch (error) {
    case ENOENT:
      return Error(text + "; check the path given with --device, or plug in the adapter");
    case EACCES:
    case EPERM:
      return Error(text +
                   "; ask for access to the serial ports (on most systems: sudo usermod -aG "
                   "dialout $USER, then log in again)");
    // The kernel answers so when another program has claimed the terminal for exclusive use
    // (TIOCEXCL).
    case EBUSY:
      return Error(path + " is in use by another program; end that program first");
    case EIO:
    case ENXIO:
    case ENODEV:
      return Error(text + "; the port does not answer (is it really there?)");
    default:
      return Error(text);
  }
}

// The standard speeds; a device takes no others through termios.
struct SpeedEntry {
  int bits_per_second;
  speed_t constant;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t CharacterSize(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// Time of `count` bytes on the line: start bit, 8 data bits, stop bit.
milliseconds LineTime(std::size_t count, int speed) {
  // Rounded up, so a wait is not shorter than the bytes need: one byte at 9600 bit/s is 10 bits,
  // (10000 + 9599) / 9600 = 2 ms. The speed must not be zero.
  const auto bits = static_cast<long long>(count) * 10;
  return milliseconds{(bits * 1000 + speed - 1) / speed};
}

// How long after the line time a transmitter may take to say it is empty: an
// adapter reports its status every few milliseconds.
constexpr milliseconds kTransmitterGrace{100};

int PollTimeout(Clock::time_point deadline, milliseconds at_most) {
  // Rounding up keeps a remainder below a millisecond from becoming a zero timeout, which would
  // make the callers' loops spin until the deadline. A deadline already past gives 0.
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  return static_cast<int>(
      std::clamp(std::min(left, at_most), milliseconds{0}, milliseconds{INT_MAX}).count());
}

}  // namespace

// The lock files are taken in the initializer list, so a port in use is refused before the body
// opens it. The initializer of lock_ must read the members, since both parameters have been moved
// from by then.
SerialDevice::SerialDevice(std::string path, SerialDeviceOptions options)
    : path_(std::move(path)), options_(std::move(options)), lock_(path_, options_.lock_dir) {
  // A local owner until all checks have passed: the destructor does not run when a constructor
  // throws, so this is what closes the descriptor then.
  UniqueFd fd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw OpenError(path_, errno);

  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISCHR(status.st_mode) || !::isatty(fd.get())) {
    throw Error(path_ + " is not a serial device (not a terminal device); name the serial " +
                "port with --device, for example --device /dev/ttyUSB0");
  }
  lock_.Hold(fd.get());

  // Linux raised DTR and RTS on the open: drop RTS before anything else, so the radio is
  // keyed no longer than the kernel forces.
  int rts = TIOCM_RTS;
  int lines = 0;
  // The || stops at the first request that fails, so errno below belongs to that one.
  if (::ioctl(fd.get(), TIOCMBIC, &rts) != 0 || ::ioctl(fd.get(), TIOCMGET, &lines) != 0) {
    if (!MeansNoModemLines(errno)) Fail("setting the modem lines of", errno);
    has_modem_lines_ = false;
  }
  if (!has_modem_lines_ && !options_.ignore_dsr) {
    throw Error(path_ + " has no modem-control lines (DSR, DTR, RTS); if this is a pty or an " +
                "adapter without them, run with --ignore-dsr");
  }
  sigset_t current;
  // With a null set this changes nothing and only reads the thread's current mask, from which the
  // mask for ppoll() is made.
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  wait_mask_ = WaitMask(current);
  if (has_modem_lines_) dsr_watch_ = std::make_unique<DsrWatch>(fd.get());
  fd_ = std::move(fd);
}

SerialDevice::~SerialDevice() {
  // The watch was given the raw descriptor, so it ends while fd_ is still open.
  dsr_watch_.reset();
  if (has_modem_lines_) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_.get(), TIOCMBIC, &lines);
  }
}

void SerialDevice::Open(const platform::LineSettings& settings) {
  const auto* speed =
      std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                   [&](const SpeedEntry& e) { return e.bits_per_second == settings.speed; });
  if (speed == std::end(kSpeeds)) {
    throw Error(path_ + " cannot run at " + std::to_string(settings.speed) +
                " bit/s: not a standard speed");
  }
  termios line{};
  if (::tcgetattr(fd_.get(), &line) != 0) Fail("reading the line settings of", errno);
  ::cfmakeraw(&line);
  ::cfsetispeed(&line, speed->constant);
  ::cfsetospeed(&line, speed->constant);
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  line.c_cflag |= CharacterSize(settings.data_bits) | CLOCAL | CREAD | HUPCL;
  if (settings.parity != platform::Parity::kNone) line.c_cflag |= PARENB;
  if (settings.parity == platform::Parity::kOdd) line.c_cflag |= PARODD;
  if (settings.stop_bits == 2) line.c_cflag |= CSTOPB;
  // Bytes with parity, framing or overrun errors arrive as they are, unmarked.
  line.c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY);
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_.get(), TCSANOW, &line) != 0) Fail("setting the line of", errno);
  speed_ = settings.speed;
  // Nothing is being sent: a transmitter that does not say it is empty now never will.
  if (AskTransmitter(fd_.get()) == Transmitter::kBusy) transmitter_silent_ = true;

  SetModemLines(TIOCMBIS, TIOCM_DTR);
  SetModemLines(settings.rts_on ? TIOCMBIS : TIOCMBIC, TIOCM_RTS);
  if (::tcflush(fd_.get(), TCIFLUSH) != 0) Fail("emptying the receive buffer of", errno);
}

// The descriptor and the lock stay held; only the destructor gives them up, so Open() can follow
// again.
void SerialDevice::Close() {
  SetModemLines(TIOCMBIC, TIOCM_DTR | TIOCM_RTS);
  if (::tcflush(fd_.get(), TCIFLUSH) != 0) Fail("emptying the receive buffer of", errno);
}

std::size_t SerialDevice::Write(std::string_view bytes) {
  const milliseconds line_time = LineTime(bytes.size(), speed_);
  const milliseconds limit = line_time + options_.write_slack;
  const auto first_byte = Clock::now();
  const auto deadline = first_byte + limit;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitWritable(deadline, limit)) return CutShort(done);
    } else if (written < 0 && errno != EINTR) {
      Fail("writing to", errno);
    }
  }
  if (!Drain(first_byte + line_time, deadline, limit)) return CutShort(done);
  return done;
}

bool SerialDevice::DsrNeedsPolling() const {
  return dsr_watch_ == nullptr || dsr_watch_->Unsupported();
}

int SerialDevice::dsr_wake_fd() const {
  return dsr_watch_ ? dsr_watch_->fd() : -1;
}

std::size_t SerialDevice::BytesWaiting() {
  // The flag works once: this call clears it and answers 0, and the next one asks the driver.
  if (std::exchange(nothing_waiting_, false)) return 0;
  int count = 0;
  if (::ioctl(fd_.get(), FIONREAD, &count) != 0) Fail("reading from", errno);
  return static_cast<std::size_t>(std::max(count, 0));
}

std::string SerialDevice::Read(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd_.get(), bytes.data() + got, count - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Fail("reading from", errno);
    // Nothing more to read: either the device hung up or fewer bytes were waiting.
    pollfd poll_fd{fd_.get(), POLLIN, 0};
    // A read of 0 bytes can mean an empty buffer or a hang-up; a poll with no timeout tells which
    // without waiting.
    if (::poll(&poll_fd, 1, 0) > 0 && (poll_fd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      Fail("reading from", EIO);
    }
    break;
  }
  bytes.resize(got);
  return bytes;
}

bool SerialDevice::DsrIsOn() {
  if (!has_modem_lines_) return false;
  // Lowered before the read: a change after it raises the flag again.
  if (dsr_watch_) dsr_watch_->Lower();
  int lines = 0;
  if (::ioctl(fd_.get(), TIOCMGET, &lines) != 0) Fail("reading the modem lines of", errno);
  return (lines & TIOCM_DSR) != 0;
}

void SerialDevice::SetModemLines(int request, int lines) {
  // Doing nothing here lets Open() and Close() work unchanged on a pty.
  if (!has_modem_lines_) return;
  if (::ioctl(fd_.get(), static_cast<unsigned long>(request), &lines) != 0) {
    Fail("setting the modem lines of", errno);
  }
}

// Never returns. The error comes in as a value because building the text could change errno.
// `what` ends in a word that the path can follow, as in "writing to".
void SerialDevice::Fail(std::string_view what, int error) const {
  std::string text = std::string(what) + " " + path_ + " failed: " + Reason(error);
  if (MeansDeviceGone(error)) text += " (device unplugged?)";
  throw Error(text);
}

void SerialDevice::TimedOut(milliseconds limit) const {
  throw Error(path_ + " did not take the bytes within " + std::to_string(limit.count()) +
              " ms; is the other end connected?");
}

// False means only that a stop was requested; a missed deadline throws.
bool SerialDevice::WaitWritable(Clock::time_point deadline, milliseconds limit) {
  if (Clock::now() >= deadline) TimedOut(limit);
  return Sleep(POLLOUT, milliseconds{INT_MAX}, deadline);
}

// Sleeps until `events` on the device, `at_most` or the deadline, with the stop
// signals let through. False when one asked the program to end.
bool SerialDevice::Sleep(short events, milliseconds at_most, Clock::time_point deadline) {
  if (options_.stop != nullptr && options_.stop->Requested()) return false;
  pollfd poll_fd{fd_.get(), events, 0};
  const auto timeout = milliseconds{PollTimeout(deadline, at_most)};
  const timespec wait{static_cast<time_t>(timeout.count() / 1000),
                      static_cast<long>(timeout.count() % 1000) * 1'000'000};
  const sigset_t* mask = options_.stop != nullptr ? &wait_mask_ : nullptr;
  // ppoll() swaps the mask and starts waiting in one step. A stop signal blocked until now,
  // arriving after the check above, therefore interrupts the wait instead of being slept through.
  const int ready = ::ppoll(&poll_fd, 1, &wait, mask);
  if (ready < 0 && errno != EINTR) Fail("waiting to write to", errno);
  // Hang-up and error are reported even when no events were asked for, so the pure pauses in
  // Drain() notice an unplugged device too.
  if (ready > 0 && (poll_fd.revents & (POLLHUP | POLLERR | POLLNVAL))) Fail("writing to", EIO);
  // An interruption by some other signal counts as an ordinary early wake-up; the callers' loops
  // look at the device again.
  return options_.stop == nullptr || !options_.stop->Requested();
}

// Waits until the driver's output queue is empty, then until the bytes can have
// left: never before their line time from the first byte written, since an
// emulated UART or an adapter's own FIFO may report empty long before the line
// has carried them; then until the transmitter says it is empty, in steps of a
// millisecond so that RTS can drop right after the last stop bit. A driver
// that still says nothing a while after the line time never will (some
// adapters' emulations): it is not asked again, and the line time alone holds.
// tcdrain() is used only where the transmitter cannot be asked: it could wait
// for ever on a stalled device, and a signal does not end it.
bool SerialDevice::Drain(Clock::time_point line_done, Clock::time_point deadline,
                         milliseconds limit) {
  for (;;) {
    int queued = 0;
    if (::ioctl(fd_.get(), TIOCOUTQ, &queued) != 0) {
      if (MeansDeviceGone(errno)) Fail("writing to", errno);
      break;
    }
    if (queued <= 0) break;
    if (Clock::now() >= deadline) TimedOut(limit);
    const auto needed =
        queued > 1 ? LineTime(static_cast<std::size_t>(queued - 1), speed_) : milliseconds{1};
    if (!Sleep(0, needed, deadline)) return false;
  }
  // Only RTS needs the floor: on a line without modem lines nothing is keyed, and
  // a pty's other end has the bytes at once, so its answer may come within the
  // line time and must find this end listening again.
  while (has_modem_lines_ && Clock::now() < line_done) {
    if (!Sleep(0, milliseconds{INT_MAX}, line_done)) return false;
  }
  if (transmitter_silent_) return true;
  const auto give_up = line_done + kTransmitterGrace;
  for (;;) {
    const Transmitter transmitter = AskTransmitter(fd_.get());
    if (transmitter == Transmitter::kCannotTell) break;
    if (transmitter == Transmitter::kEmpty) return true;
    if (Clock::now() >= give_up) {
      transmitter_silent_ = true;
      return true;
    }
    if (!Sleep(0, milliseconds{1}, give_up)) return false;
  }
  if (::tcdrain(fd_.get()) != 0 && errno != EINTR) Fail("writing to", errno);
  return true;
}

// A stop signal came during a write: the radio drops now, not after the frame.
std::size_t SerialDevice::CutShort(std::size_t written) {
  int queued = 0;
  // The queue must be measured before the flush empties it. If it cannot be, all bytes handed over
  // count as sent.
  if (::ioctl(fd_.get(), TIOCOUTQ, &queued) != 0) queued = 0;
  ::tcflush(fd_.get(), TCOFLUSH);
  if (has_modem_lines_) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_.get(), TIOCMBIC, &lines);
  }
  // With 100 bytes handed over and 40 still queued, 60 were sent. The inner minimum keeps the
  // unsigned result from wrapping when the queue holds more than this write put there.
  return written - std::min(written, static_cast<std::size_t>(std::max(queued, 0)));
}

}  // namespace posix
