#pragma once
// One station: the program state, the timer event, the PC screen, and the
// platform services it reaches the world through. A station never touches the
// operating system itself, so the same engine runs on a terminal, as the
// simulator's headless peer, and on virtual time in tests.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "control/event_timer.h"
#include "control/program_state.h"
#include "control/station_events.h"
#include "platform/services.h"
#include "platform/text_console.h"
#include "platform/video_memory.h"

namespace radio {
class AckCycle;
}  // namespace radio

namespace control {

// Thrown by Shutdown once its steps are done; main() ends with status 0.
class ProgramEnd : public std::exception {
 public:
  const char* what() const noexcept override { return "program ended"; }
};

struct StationConfig {
  // The words of the command line that are not options, joined by one blank.
  std::string command_tail;
  // The line has no modem-control lines: receive on every pass, send without
  // waiting for DSR.
  bool ignore_dsr = false;
  // Seeds the random part of a retry's wait (the simulator sets it; elsewhere
  // any value that differs between stations will do).
  std::uint64_t random_seed = 1;
  // What COM1 stands for without --device, as the help page tells it.
  std::string com1_device = "/dev/ttyS0";
};

class Station {
 public:
  Station(platform::Services& services, StationConfig station_config);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  platform::Services& io;
  StationConfig config;

  // Adds a listener after those there; none is ever dropped.
  void Listen(Listener listener) { listeners_.push_back(std::move(listener)); }
  // Tells every listener, in the order they were added. By index: a listener
  // may add another, which an iterator would not survive; the one added hears
  // the events after this one.
  void Raise(const StationEvent& event) const {
    for (std::size_t i = 0, count = listeners_.size(); i < count; ++i) listeners_[i](event);
  }
  // Work from outside the engine (a notice, a message to queue, a line to
  // echo): the main loop runs it at its next pass, on the engine's thread, at
  // a safe point. Only from the engine's thread (a listener, say).
  void Post(std::function<void(Station&)> action) { posted_.push_back(std::move(action)); }
  bool HasPosted() const { return !posted_.empty(); }
  // Runs what was posted before the call; what that posts runs next time.
  void RunPosted() {
    std::deque<std::function<void(Station&)>> due;
    due.swap(posted_);
    for (auto& action : due) action(*this);
  }

  ProgramState state;
  EventTimer timer;
  platform::VideoMemory video;
  platform::TextConsole console{video};

  // Engine bookkeeping, not program fields.
  int sends_in_progress = 0;     // timer handlers wait while a send is on the line
  bool handler_running = false;  // a timer handler never runs inside itself
  // RTS is on: nothing is presented to the terminal (a stalled terminal or a
  // stop request must not keep the radio keyed); the send presents before and after.
  bool keyed = false;
  // What the main loop read of DSR last; unknown again after a send of its own.
  std::optional<bool> dsr_seen;
  // Keys read while a send started or waited for a clear channel: handled
  // after it, in the order typed, before anything still in the keyboard.
  std::deque<std::string> held_keys;
  // The acknowledgement cycle's own state and rules. Its type is radio's, and
  // this record, which every subsystem includes, includes none of them.
  radio::AckCycle& ack() { return *ack_; }
  const radio::AckCycle& ack() const { return *ack_; }
  // An Unfiltered-mode line that waits for a clear channel.
  std::optional<std::string> held_line;
  // Lines to send raw, as Unfiltered mode sends them but without its status
  // line (the simulator's echo of a raw line), once the channel is clear.
  std::deque<std::string> raw_sends;

 private:
  std::unique_ptr<radio::AckCycle> ack_;
  // Deques: a listener or an action may add another while they run, and
  // adding to a deque moves none of those there.
  std::deque<Listener> listeners_;
  std::deque<std::function<void(Station&)>> posted_;
};

}  // namespace control
