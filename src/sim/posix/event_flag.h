#pragma once
// Small RAII holders for the simulator's descriptors.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "os/posix/unique_fd.h"
#include "platform/errors.h"
#include "sim/channel_modem.h"

namespace sim {

// An eventfd used as a flag that poll() can see: Raise makes it readable,
// Lower makes it unreadable again.
class EventFlag final : public WakeFlag {
 public:
  explicit EventFlag(const char* purpose) : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_) {
      throw platform::PlatformError(std::string("cannot make an eventfd for ") + purpose + ": " +
                                    std::strerror(errno));
    }
  }
  EventFlag(const EventFlag&) = delete;
  EventFlag& operator=(const EventFlag&) = delete;

  int fd() const { return fd_.get(); }
  void Raise() override {
    if (raised_) return;
    std::uint64_t one = 1;
    raised_ = ::write(fd_.get(), &one, sizeof one) == sizeof one;
  }
  void Lower() override {
    if (!raised_) return;
    std::uint64_t value = 0;
    raised_ = ::read(fd_.get(), &value, sizeof value) != sizeof value && errno != EAGAIN;
  }

 private:
  posix::UniqueFd fd_;
  bool raised_ = false;
};

}  // namespace sim
