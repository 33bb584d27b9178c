/*
 * Asks terminfo for the terminal's clear sequence and writes it through stdio, flushing before and
 * after so that it keeps its place among other output.
 */
#include "platform/posix/clear_screen.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix/terminfo.h"

namespace posix {

void ClearStdoutScreen() {
  if (isatty(STDOUT_FILENO) == 0) return;
  if (!LoadTerminfo(STDOUT_FILENO)) return;
  const std::string sequence = TerminfoString("clear");
  if (!sequence.empty()) {
    std::fflush(stdout);
    std::fputs(sequence.c_str(), stdout);
    std::fflush(stdout);
  }
  UnloadTerminfo();
}

}  // namespace posix
