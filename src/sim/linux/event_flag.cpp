/*
 * Keeps an eventfd's counter at 1 while raised and 0 otherwise, with raised_ sparing repeated
 * calls the system call.
 */
#include "sim/posix/event_flag.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace sim {

EventFlag::EventFlag(const char* purpose) : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_) {
    throw platform::PlatformError(std::string("cannot make an eventfd for ") + purpose + ": " +
                                  std::strerror(errno));
  }
}

void EventFlag::Raise() {
  if (raised_) return;
  std::uint64_t one = 1;
  raised_ = ::write(fd_.get(), &one, sizeof one) == sizeof one;
}

void EventFlag::Lower() {
  if (!raised_) return;
  std::uint64_t value = 0;
  // EAGAIN means the counter was already zero, so that counts as lowered; after another error the
  // flag stays raised.
  raised_ = ::read(fd_.get(), &value, sizeof value) != sizeof value && errno != EAGAIN;
}

}  // namespace sim
