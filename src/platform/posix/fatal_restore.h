#pragma once
// The terminal given back when the program dies: a fatal signal (SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE, SIGILL) or std::terminate. One emergency write, async-
// signal-safe, of what the terminal session handed over when it took the
// terminal: the bytes that leave the alternate screen and show the cursor, and
// the terminal's modes from before. The program then dies of the same cause.

#include <termios.h>

#include <string_view>

namespace posix {

// Once, early in main.
void InstallFatalRestore();

// The terminal session, once it has taken terminal `fd` over: `saved` are the
// modes to put back, `leave` the bytes that end the session's screen (cut at
// 255 bytes). The terminal is kept open on a descriptor of its own until
// Disarm, called when the terminal is given back in the ordinary way.
void ArmFatalRestore(int fd, const termios& saved, std::string_view leave) noexcept;
void DisarmFatalRestore() noexcept;
// The restore, now, from a path that cannot give the terminal back in the
// ordinary way (if armed; then disarmed).
void RunFatalRestore() noexcept;

}  // namespace posix
