#pragma once
// One station: the program state, the timer event, the PC screen, and the
// platform services it reaches the world through. A station never touches the
// operating system itself, so the same engine runs on a terminal, as the
// simulator's headless peer, and on virtual time in tests.

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "control/event_timer.h"
#include "control/program_state.h"
#include "platform/random.h"
#include "platform/services.h"
#include "platform/text_console.h"
#include "platform/video_memory.h"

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

// What became of a complete data frame with this station's receiver.
enum class FrameOutcome {
  kShown,     // good check bytes, shown
  kRepeat,    // good check bytes, acknowledged, but the same sequence byte as the last shown
  kBadCheck,  // check bytes that do not match the text: neither acknowledged nor shown
};

// Things outside the program's own rules that want to see what a station does:
// the simulator's echo peer, the traffic log, the statistics of a run, tests.
// They only watch: none of them may change the station.
struct StationObservers {
  // A received text has been shown in the receive window (carriage returns removed).
  std::function<void(std::string_view text)> text_shown;
  // A complete data frame was handled; `text` as received, carriage returns kept.
  std::function<void(FrameOutcome outcome, int sequence, std::string_view text)> frame_received;
  // An acknowledgement arrived for the message in flight; `attempt` (1 to 5) is
  // the attempt the status line showed then.
  std::function<void(int attempt)> ack_received;
  // A composed message was queued with sequence byte `sequence` (Filtered mode).
  std::function<void(int sequence, std::string_view text)> message_queued;
  // A transmission of the queue's current entry has ended: a frame (attempt 1
  // to 5), a line in Unfiltered mode, or the beacon's text. `bytes` without the
  // final carriage return.
  std::function<void(std::string_view bytes, int attempt)> message_sent;
  // Bytes have been read from the port, in either mode.
  std::function<void(std::string_view bytes)> bytes_received;
  // A keyed send begins (RTS on) and ends (RTS off again).
  std::function<void()> send_begins;
  std::function<void()> send_ends;
  // Something an operator would want to find again ("time-out", "beacon on", ...).
  std::function<void(std::string_view event)> event;
};

// Tells an observer, if one is set.
template <typename Signature, typename... Args>
void Notify(const std::function<Signature>& observer, Args&&... args) {
  if (observer) observer(std::forward<Args>(args)...);
}

// Adds one more watcher to an observer without losing the one there: the
// observer in `slot` runs first, then `next`.
template <typename... Args, typename Next>
void Chain(std::function<void(Args...)>& slot, Next next) {
  slot = [first = std::move(slot), next = std::move(next)](Args... args) {
    if (first) first(args...);
    next(args...);
  };
}

class Station {
 public:
  Station(platform::Services& services, StationConfig station_config)
      : io(services), config(std::move(station_config)) {}
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  platform::Services& io;
  StationConfig config;
  StationObservers observers;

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
  // Another station was on the air (DSR off, or bytes came in) since this
  // station's message last went out: its retry waits a random few ticks more.
  bool carrier_heard = false;
  bool retry_postponed = false;  // the random part of this retry's wait is done
  // Keys read while a send started or waited for a clear channel: handled
  // after it, in the order typed, before anything still in the keyboard.
  std::deque<std::string> held_keys;
  bool retry_waits_for_channel = false;  // a counted retry fell due in a busy channel
  // An Unfiltered-mode line that waits for a clear channel.
  std::optional<std::string> held_line;
  platform::Random random{config.random_seed, "retry"};
};

}  // namespace control
