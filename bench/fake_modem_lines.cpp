// LD_PRELOAD shim for the benchmarks: gives a pty the modem-control lines of
// a serial port, so that LINKCHK runs on it without --ignore-dsr and takes the
// path of a real device: DSR read on every pass, and looked at again every few
// milliseconds where it must be. CTS and CD are always on; DSR is on, or, when
// LINKCHK_BENCH_DSR_OFF names a file, off while that file exists.
//
//   LD_PRELOAD=.../libfake_modem_lines.so linkchk --device /dev/pts/N /1
//
// Only the modem-line requests that the real ioctl refuses are answered here;
// everything else goes to the real ioctl untouched.

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

using IoctlFunction = int (*)(int, unsigned long, ...);

constexpr int kAlwaysOn = TIOCM_DSR | TIOCM_CTS | TIOCM_CD;
constexpr int kSettable = TIOCM_DTR | TIOCM_RTS;
// The lines of the one device the program opens (a benchmark shim, one process).
int g_lines = kAlwaysOn;

int Lines() {
  static const char* const dsr_off = std::getenv("LINKCHK_BENCH_DSR_OFF");
  if (dsr_off != nullptr && access(dsr_off, F_OK) == 0) return g_lines & ~TIOCM_DSR;
  return g_lines;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  static const auto real = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);

  const int result = real(fd, request, argument);
  auto* lines = static_cast<int*>(argument);
  const bool refused = result != 0 && (errno == ENOTTY || errno == EINVAL);
  if (!refused || lines == nullptr) return result;
  switch (request) {
    case TIOCMGET:
      *lines = Lines();
      return 0;
    case TIOCMSET:
      g_lines = (*lines & kSettable) | kAlwaysOn;
      return 0;
    case TIOCMBIS:
      g_lines |= *lines & kSettable;
      return 0;
    case TIOCMBIC:
      g_lines &= ~(*lines & kSettable);
      return 0;
    default:
      return result;
  }
}
