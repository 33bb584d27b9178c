#pragma once
// Platform services for a station nobody looks at: the simulator's peer and
// the stations of the virtual world.

#include <atomic>

#include "platform/headless.h"
#include "platform/services.h"
#include "platform/sound.h"

namespace sim {

using HeadlessPresenter = platform::NoScreen;

class CountingSound : public platform::Sound {
 public:
  void Beep() override { ++beeps_; }
  int beeps() const { return beeps_; }

 private:
  std::atomic<int> beeps_{0};
};

// A simulated modem hangs on whichever COM port is chosen.
class AllPortsPresent : public platform::PortPresence {
 public:
  bool Present(int port_number) override { return port_number >= 1 && port_number <= 4; }
};

}  // namespace sim
