// LD_PRELOAD library for tests: the modem lines of a serial port for one pty.
//
//   LINKCHK_MODEM_LINES=STATE_FILE LD_PRELOAD=.../libmodem_lines.so linkchk --device PTY /1
//
// The state file (see shared_lines.h) names the device; calls on any other
// descriptor go to libc untouched. A process that holds several such devices
// (an emulator's serial ports) names one state file each, separated by colons.
// On the device the library answers TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC and
// TIOCMIWAIT, adds its output queue to TIOCOUTQ, answers TIOCSERGETLSR when told
// that the transmitter never says it is empty, and follows write, tcdrain,
// tcflush, tcsetattr (HUPCL), open and close the way a UART driver would. A pty
// that has hung up still fails as it does without the library: the real call
// is made first.
//
// With AddressSanitizer the program must run with ASAN_OPTIONS=verify_asan_link_order=0:
// this library comes before the sanitizer's runtime in the search order, and
// only forwards to it (dlsym RTLD_NEXT reaches the sanitizer's own wrappers).

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "support/modem_lines/shared_lines.h"

namespace {

using modem_lines::SharedLines;

constexpr int kProgramLines = TIOCM_DTR | TIOCM_RTS;
constexpr std::int64_t kLookAgainNs = 1'000'000'000;  // a hang-up is seen within this

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using IoctlFn = int (*)(int, unsigned long, ...);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using CloseFn = int (*)(int);
using TcflushFn = int (*)(int, int);
using TcdrainFn = int (*)(int);
using TcsetattrFn = int (*)(int, int, const termios*);
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);

IoctlFn RealIoctl() {
  static const auto f = Real<IoctlFn>("ioctl");
  return f;
}

struct Mapping {
  SharedLines* lines = nullptr;
  dev_t device = 0;
  std::atomic<int> open_count{0};
};

constexpr std::size_t kMaxDevices = 8;

struct Mappings {
  Mapping devices[kMaxDevices];
  std::size_t count = 0;
};

// One state file mapped, through raw system calls: open() is wrapped here too.
bool Map(const char* path, Mapping& m) {
  const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_RDWR | O_CLOEXEC));
  if (fd < 0) return false;
  void* at = ::mmap(nullptr, sizeof(SharedLines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::syscall(SYS_close, fd);
  if (at == MAP_FAILED) return false;
  auto* lines = static_cast<SharedLines*>(at);
  struct stat status {};
  if (lines->magic != modem_lines::kMagic || ::stat(lines->device, &status) != 0) return false;
  m.lines = lines;
  m.device = status.st_rdev;
  return true;
}

// Mapped on first use.
Mappings& Mapped() {
  static Mappings* mappings = [] {
    static Mappings m;
    const char* paths = std::getenv(modem_lines::kStateVariable);
    if (paths == nullptr) return &m;
    char path[4096];
    for (const char* at = paths; *at != '\0' && m.count < kMaxDevices;) {
      const char* end = std::strchr(at, ':');
      const std::size_t size = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
      if (size > 0 && size < sizeof path) {
        std::memcpy(path, at, size);
        path[size] = '\0';
        if (Map(path, m.devices[m.count])) ++m.count;
      }
      at += size + (end ? 1 : 0);
    }
    return &m;
  }();
  return *mappings;
}

// The mapping of the device behind `fd`, else null.
Mapping* DeviceMapping(int fd) {
  Mappings& m = Mapped();
  if (m.count == 0 || fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return nullptr;
  for (std::size_t i = 0; i < m.count; ++i) {
    if (m.devices[i].device == status.st_rdev) return &m.devices[i];
  }
  return nullptr;
}

// The shared lines when `fd` is one of the devices, else null.
SharedLines* DeviceState(int fd) {
  Mapping* m = DeviceMapping(fd);
  return m != nullptr ? m->lines : nullptr;
}

int Fail(int error) {
  errno = error;
  return -1;
}

// 0 while the pty is alive, else the error its own calls give (EIO after a hang-up).
int DeviceError(SharedLines& s, int fd) {
  if (s.gone.load() != 0) return EIO;
  int ignored = 0;
  if (RealIoctl()(fd, TIOCMGET, &ignored) == 0) return 0;
  return errno == ENOTTY || errno == EINVAL ? 0 : errno;
}

void SetProgramLines(SharedLines& s, int lines) {
  lines &= kProgramLines;
  s.holder = static_cast<std::int32_t>(::getpid());
  if (lines != s.program_lines.load()) modem_lines::RecordEdge(s, lines);
}

std::uint32_t ChangesOf(SharedLines& s, unsigned long mask) {
  std::uint32_t sum = 0;
  if (mask & TIOCM_DSR) sum += s.dsr_changes.load();
  if (mask & TIOCM_CTS) sum += s.cts_changes.load();
  if (mask & TIOCM_CD) sum += s.cd_changes.load();
  return sum;
}

int WaitModemChange(SharedLines& s, int fd, unsigned long mask) {
  if (s.wait_refused.load() != 0) return Fail(EINVAL);
  s.waits_entered.fetch_add(1);
  const std::uint32_t before = ChangesOf(s, mask);
  for (;;) {
    const std::uint32_t seen = s.sequence.load();
    if (ChangesOf(s, mask) != before) return 0;
    if (const int error = DeviceError(s, fd)) return Fail(error);
    if (modem_lines::WaitForChange(s, seen, kLookAgainNs) != 0) return Fail(EINTR);
  }
}

std::uint64_t Queued(SharedLines& s) {
  const std::uint64_t written = s.written.load();
  const std::uint64_t done = std::max(s.sent.load(), s.flushed.load());
  return written > done ? written - done : 0;
}

int ModemIoctl(SharedLines& s, int fd, unsigned long request, void* argument) {
  auto* value = static_cast<int*>(argument);
  switch (request) {
    case TIOCMGET:
      s.reads.fetch_add(1);
      *value = s.program_lines.load() | s.modem_lines.load();
      return 0;
    case TIOCMSET:
      SetProgramLines(s, *value);
      return 0;
    case TIOCMBIS:
      SetProgramLines(s, s.program_lines.load() | *value);
      return 0;
    case TIOCMBIC:
      SetProgramLines(s, s.program_lines.load() & ~*value);
      return 0;
    default:
      return WaitModemChange(s, fd, reinterpret_cast<unsigned long>(argument));
  }
}

void Opened(int fd) {
  Mapping* m = DeviceMapping(fd);
  if (m == nullptr) return;
  // The first opening of a serial port raises DTR and RTS.
  if (m->open_count++ == 0) SetProgramLines(*m->lines, kProgramLines);
}

// Whether the caller passed a mode, as glibc's own open() decides it.
bool NeedsMode(int flags) {
  return __OPEN_NEEDS_MODE(flags);
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);

  const bool modem = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS ||
                     request == TIOCMBIC || request == TIOCMIWAIT;
  SharedLines* s =
      (modem || request == TIOCOUTQ || request == TIOCSERGETLSR) ? DeviceState(fd) : nullptr;
  if (s == nullptr) return RealIoctl()(fd, request, argument);
  if (request == TIOCSERGETLSR) {
    if (s->transmitter_silent.load() == 0) return RealIoctl()(fd, request, argument);
    *static_cast<unsigned int*>(argument) = 0;
    return 0;
  }
  if (request == TIOCOUTQ) {
    const int result = RealIoctl()(fd, request, argument);
    if (result == 0) *static_cast<int*>(argument) += static_cast<int>(Queued(*s));
    return result;
  }
  if (const int error = DeviceError(*s, fd)) return Fail(error);
  return ModemIoctl(*s, fd, request, argument);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = Real<WriteFn>("write");
  const ssize_t result = real(fd, data, size);
  if (result > 0) {
    if (SharedLines* s = DeviceState(fd)) {
      s->last_write_ns = modem_lines::NowNs();
      s->written.fetch_add(static_cast<std::uint64_t>(result));
      modem_lines::Announce(*s);
    }
  }
  return result;
}

extern "C" int tcflush(int fd, int queue) noexcept {
  static const auto real = Real<TcflushFn>("tcflush");
  const int result = real(fd, queue);
  SharedLines* s = DeviceState(fd);
  if (result == 0 && s != nullptr && (queue == TCOFLUSH || queue == TCIOFLUSH)) {
    s->flushed = s->written.load();
    modem_lines::Announce(*s);
  }
  return result;
}

extern "C" int tcdrain(int fd) {
  static const auto real = Real<TcdrainFn>("tcdrain");
  const int result = real(fd);
  SharedLines* s = DeviceState(fd);
  if (result != 0 || s == nullptr) return result;
  for (;;) {
    const std::uint32_t seen = s->sequence.load();
    if (Queued(*s) == 0) return 0;
    if (const int error = DeviceError(*s, fd)) return Fail(error);
    // Restarted after a signal, as the kernel does for handlers with SA_RESTART.
    modem_lines::WaitForChange(*s, seen, kLookAgainNs);
  }
}

extern "C" int tcsetattr(int fd, int when, const termios* settings) noexcept {
  static const auto real = Real<TcsetattrFn>("tcsetattr");
  const int result = real(fd, when, settings);
  if (result == 0) {
    if (SharedLines* s = DeviceState(fd)) s->hupcl = (settings->c_cflag & HUPCL) != 0;
  }
  return result;
}

extern "C" int close(int fd) {
  static const auto real = Real<CloseFn>("close");
  if (Mapping* m = DeviceMapping(fd)) {
    SharedLines* s = m->lines;
    // The last close drops DTR and RTS where HUPCL is set.
    if (--m->open_count <= 0) {
      m->open_count = 0;
      if (s->hupcl.load() != 0) SetProgramLines(*s, 0);
      s->holder = 0;
    }
  }
  return real(fd);
}

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = Real<OpenFn>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = NeedsMode(flags) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  const int fd = real(path, flags, mode);
  Opened(fd);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  static const auto real = Real<OpenFn>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = NeedsMode(flags) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  const int fd = real(path, flags, mode);
  Opened(fd);
  return fd;
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
  static const auto real = Real<OpenatFn>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = NeedsMode(flags) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  const int fd = real(dir, path, flags, mode);
  Opened(fd);
  return fd;
}
