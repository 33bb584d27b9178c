#pragma once
// Standard input, output and error that the program was started without (2>&-,
// >&-, <&-) are opened on /dev/null, first thing in main: the kernel gives the
// next open the lowest free number, so otherwise the serial device, the log or
// the simulator's socket would become descriptor 2 (or 1, or 0), and a message
// to standard error would go on the air or into the log.

namespace posix {

// False when one was closed and /dev/null could not be opened in its place.
bool OpenClosedStandardDescriptors();

}  // namespace posix
