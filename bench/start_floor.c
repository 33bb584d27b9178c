// The least a start costs here: a C program that writes its marker to the
// terminal and waits, as picocom does after opening its port, so that
// bench/memory_startup.py can tell what of a start no program avoids (exec, the
// loader, glibc's own start) from what a program does itself.
#include <unistd.h>

int main(void) {
  static const char marker[] = "ESC-quit\n";
  if (write(STDOUT_FILENO, marker, sizeof marker - 1) < 0) return 1;
  pause();
  return 0;
}
