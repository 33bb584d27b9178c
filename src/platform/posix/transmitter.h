#pragma once
// Whether a serial device's transmitter has sent its last stop bit, where the
// driver can say (platform/linux: TIOCSERGETLSR); elsewhere it cannot, and the
// caller waits for the output queue and the bytes' line time instead.

namespace posix {

enum class Transmitter { kEmpty, kBusy, kCannotTell };

Transmitter AskTransmitter(int fd);

}  // namespace posix
