// Times a key's way inside a program (LD_PRELOAD): from the moment its wait
// (ppoll or select) returns with the terminal readable to its next write to
// anything but the line (descriptor 3, the serial port of both programs the
// bench runs). The keys' first bytes tell printable keys from the others: the
// bytes read from the terminal, on descriptor 0 or on one of the program's own
// opened on the same terminal.
// At exit the times of printable keys, sorted, go to $KEY_WAKE_TIMES, one
// per line in microseconds.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kMaxKeys = 100000, kLineFd = 3 };

static long long woke_ns = -1;
static int last_byte;
static double times_us[kMaxKeys];
static int count;

static long long NowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void *Next(const char *name) { return dlsym(RTLD_NEXT, name); }

// Descriptor 0, or another on the same terminal (found once, then remembered).
static int IsKeyboard(int fd) {
  static int keyboard_fd = -1;
  if (fd == 0 || fd == keyboard_fd) return 1;
  if (fd == kLineFd) return 0;
  struct stat zero, other;
  if (fstat(0, &zero) != 0 || fstat(fd, &other) != 0) return 0;
  if (!S_ISCHR(zero.st_mode) || zero.st_rdev != other.st_rdev) return 0;
  keyboard_fd = fd;
  return 1;
}

int ppoll(struct pollfd *fds, nfds_t n, const struct timespec *timeout, const sigset_t *mask) {
  static int (*real)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *);
  if (!real) real = Next("ppoll");
  const int ready = real(fds, n, timeout, mask);
  if (ready > 0 && n > 0 && fds[0].fd == 0 && (fds[0].revents & POLLIN)) woke_ns = NowNs();
  return ready;
}

int select(int n, fd_set *in, fd_set *out, fd_set *error, struct timeval *timeout) {
  static int (*real)(int, fd_set *, fd_set *, fd_set *, struct timeval *);
  if (!real) real = Next("select");
  const int ready = real(n, in, out, error, timeout);
  if (ready > 0 && in && FD_ISSET(0, in)) woke_ns = NowNs();
  return ready;
}

ssize_t read(int fd, void *data, size_t size) {
  static ssize_t (*real)(int, void *, size_t);
  if (!real) real = Next("read");
  const ssize_t got = real(fd, data, size);
  if (got > 0 && IsKeyboard(fd)) last_byte = ((unsigned char *)data)[0];
  return got;
}

ssize_t write(int fd, const void *data, size_t size) {
  static ssize_t (*real)(int, const void *, size_t);
  if (!real) real = Next("write");
  if (woke_ns >= 0 && fd > 0 && fd != kLineFd) {
    const int printable = last_byte > 0x20 && last_byte < 0x7f;
    if (printable && count < kMaxKeys) times_us[count++] = (double)(NowNs() - woke_ns) / 1000.0;
    woke_ns = -1;
  }
  return real(fd, data, size);
}

static int Compare(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y;
}

__attribute__((destructor)) static void Report(void) {
  const char *path = getenv("KEY_WAKE_TIMES");
  if (!path || count == 0) return;
  FILE *out = fopen(path, "w");
  if (!out) return;
  qsort(times_us, (size_t)count, sizeof times_us[0], Compare);
  for (int i = 0; i < count; ++i) fprintf(out, "%.2f\n", times_us[i]);
  fclose(out);
}
