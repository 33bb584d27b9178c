#pragma once
// The echo peer's habit: every text the station shows goes back as a message
// of its own. Nobody types at such a station; its keyboard is read at every
// main-loop pass on the station's own thread, which makes Poll() the place
// where texts to echo become messages, exactly as if they had been typed.

#include <deque>
#include <string>

#include "control/station.h"
#include "platform/keyboard.h"

namespace sim {

class EchoKeyboard : public platform::Keyboard {
 public:
  // Keys of `inner` come first; `inner` must outlive this.
  explicit EchoKeyboard(platform::Keyboard& inner) : inner_(inner) {}

  // Starts echoing what `station` shows; its observer for shown texts is taken.
  void Attach(control::Station& station);

  std::string Poll() override;

 private:
  platform::Keyboard& inner_;
  control::Station* station_ = nullptr;
  std::deque<std::string> pending_;
};

// A keyboard nobody types at.
class NoKeys : public platform::Keyboard {
 public:
  std::string Poll() override { return {}; }
};

}  // namespace sim
