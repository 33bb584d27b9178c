#pragma once
// The pieces of a world nobody looks at or types at: what the assembly puts
// where whoever runs a station has no device of its own (a run without a
// terminal, the far end left answering, the simulator's peer, the stations of
// the virtual world). The station runs on its own video memory exactly as on a
// screen; only nothing is shown.

#include <atomic>
#include <string>

#include "platform/keyboard.h"
#include "platform/port_presence.h"
#include "platform/presenter.h"
#include "platform/sound.h"
#include "platform/stop_signal.h"

namespace station {

class NoScreen final : public platform::Presenter {
 public:
  void Present(const platform::VideoMemory&, const platform::TextConsole&) override {}
};

// A keyboard nobody types at: never a key, so never Escape.
class NoKeys final : public platform::Keyboard {
 public:
  std::string Poll() override { return {}; }
};

// Counts the beeps nobody hears, for a test to look at.
class CountingSound final : public platform::Sound {
 public:
  void Beep() override { ++beeps_; }
  int beeps() const { return beeps_; }

 private:
  std::atomic<int> beeps_{0};
};

// Nothing outside asks the station to end: only Escape or its world does.
class NoStop final : public platform::StopSignal {
 public:
  bool Requested() override { return false; }
};

// A simulated modem hangs on whichever COM port is chosen.
class AllPortsPresent final : public platform::PortPresence {
 public:
  bool Present(int port_number) override { return port_number >= 1 && port_number <= 4; }
};

}  // namespace station
