#pragma once
// A flag that poll() can see: Raise makes its descriptor readable, Lower makes
// it unreadable again. Each system has its own (sim/linux: an eventfd).

#include "os/posix/unique_fd.h"
#include "sim/channel_modem.h"

namespace sim {

class EventFlag final : public WakeFlag {
 public:
  // Throws PlatformError naming `purpose` when the descriptor cannot be made.
  explicit EventFlag(const char* purpose);
  EventFlag(const EventFlag&) = delete;
  EventFlag& operator=(const EventFlag&) = delete;

  int fd() const { return fd_.get(); }
  void Raise() override;
  void Lower() override;

 private:
  posix::UniqueFd fd_;
  bool raised_ = false;
};

}  // namespace sim
