/*
 * Asks the driver whether the last bit has left the UART; a refused request means unknown, not
 * busy.
 */
#include "platform/posix/transmitter.h"

#include <sys/ioctl.h>

namespace posix {

Transmitter AskTransmitter(int fd) {
  int status = 0;
  if (::ioctl(fd, TIOCSERGETLSR, &status) != 0) return Transmitter::kCannotTell;
  return (status & TIOCSER_TEMT) != 0 ? Transmitter::kEmpty : Transmitter::kBusy;
}

}  // namespace posix
