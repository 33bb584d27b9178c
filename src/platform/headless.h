#pragma once
// The world of a station nobody looks at or types at: a run without a
// terminal, the far end left answering, the simulator's peer. The station runs
// on its own video memory exactly as on a screen; only nothing is shown.

#include <string>

#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/sound.h"

namespace platform {

class NoScreen final : public Presenter {
 public:
  void Present(const VideoMemory&, const TextConsole&) override {}
};

// A keyboard nobody types at: never a key, so never Escape.
class NoKeys final : public Keyboard {
 public:
  std::string Poll() override { return {}; }
};

class Silence final : public Sound {
 public:
  void Beep() override {}
};

}  // namespace platform
