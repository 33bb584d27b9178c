// Start-up from execve to the first full screen, and memory after it.
//
//   start_launcher MARKER WAIT_MS PROGRAM ARGS...
//
// Runs PROGRAM on a pseudo-terminal of 80 x 25 held here. The child takes the
// time just before its execve; the clock stops when MARKER (bytes) has arrived
// on the terminal. Then, WAIT_MS later, the program's memory is read from
// /proc/PID/smaps_rollup. Prints one line:
//   start_ms=... rss_kb=... pss_kb=... private_dirty_kb=...
// and ends the program with SIGTERM. No Python between the clock and the exec.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long smaps_kb(pid_t pid, const char* key) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
  FILE* f = fopen(path, "r");
  if (f == NULL) return -1;
  char line[256];
  long value = -1;
  const size_t length = strlen(key);
  while (fgets(line, sizeof line, f) != NULL) {
    if (strncmp(line, key, length) == 0 && line[length] == ':') {
      value = strtol(line + length + 1, NULL, 10);
      break;
    }
  }
  fclose(f);
  return value;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s MARKER WAIT_MS PROGRAM ARGS...\n", argv[0]);
    return 2;
  }
  const char* marker = argv[1];
  const int wait_ms = atoi(argv[2]);
  struct winsize size = {.ws_row = 25, .ws_col = 80};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, NULL, NULL, &size) != 0) return perror("openpty"), 1;
  int stamp[2];
  if (pipe2(stamp, O_CLOEXEC) != 0) return perror("pipe"), 1;

  const pid_t pid = fork();
  if (pid < 0) return perror("fork"), 1;
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master);
    const long long t = now_ns();
    if (write(stamp[1], &t, sizeof t) != (ssize_t)sizeof t) _exit(126);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  close(slave);
  close(stamp[1]);
  long long started = 0;
  if (read(stamp[0], &started, sizeof started) != (ssize_t)sizeof started) {
    fprintf(stderr, "the child never reached its exec\n");
    return 1;
  }

  // What arrived so far; the marker may come split over reads.
  static char seen[1 << 20];
  size_t used = 0;
  long long ready = 0;
  const long long give_up = now_ns() + 10000000000LL;
  while (ready == 0 && now_ns() < give_up) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(master, seen + used, sizeof seen - used - 1);
    if (n <= 0) break;
    const long long t = now_ns();
    used += (size_t)n;
    seen[used] = '\0';
    if (memmem(seen, used, marker, strlen(marker)) != NULL) ready = t;
    if (used > sizeof seen / 2) {  // keep the tail only
      memmove(seen, seen + used - 4096, 4096);
      used = 4096;
    }
  }
  int status = 0;
  if (ready == 0) {
    fprintf(stderr, "never saw %s\n", marker);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 1;
  }
  // Keep reading while waiting, so the program never blocks on its terminal.
  const long long until = now_ns() + (long long)wait_ms * 1000000LL;
  while (now_ns() < until) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(master, seen, sizeof seen) <= 0) break;
  }
  printf("start_ms=%.3f rss_kb=%ld pss_kb=%ld private_dirty_kb=%ld\n", (ready - started) / 1e6,
         smaps_kb(pid, "Rss"), smaps_kb(pid, "Pss"), smaps_kb(pid, "Private_Dirty"));
  kill(pid, SIGTERM);
  const long long end = now_ns() + 2000000000LL;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (now_ns() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(master, seen, sizeof seen) <= 0) usleep(1000);
  }
  return 0;
}
