#include "platform/posix/clear_screen.h"

// term.h defines many short macros; nothing else belongs in this file.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>

namespace posix {

void ClearStdoutScreen() {
  if (isatty(STDOUT_FILENO) == 0) return;
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return;
  char name[] = "clear";
  const char* sequence = tigetstr(name);
  if (sequence != nullptr && sequence != reinterpret_cast<const char*>(-1)) {
    std::fflush(stdout);
    tputs(sequence, 1, std::putchar);
    std::fflush(stdout);
  }
  del_curterm(cur_term);
}

}  // namespace posix
