#pragma once
// Brings what the user sees up to date with the PC screen.

#include "platform/text_console.h"
#include "platform/video_memory.h"

namespace platform {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows `video` and the console's cursor. Called before every wait; cheap when
  // nothing changed.
  virtual void Present(const VideoMemory& video, const TextConsole& console) = 0;
};

}  // namespace platform
