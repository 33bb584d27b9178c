#pragma once
// One station: the program state, the timer event, the PC screen, and the
// platform services it reaches the world through. A station never touches the
// operating system itself, so the same engine runs on a terminal, as the
// simulator's headless peer, and on virtual time in tests.

#include <functional>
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
};

// Things outside the program's own rules that want to see what a station does:
// the simulator's echo peer, the traffic log, tests.
struct StationObservers {
  // A received text has been shown in the receive window (carriage returns removed).
  std::function<void(std::string_view text)> text_shown;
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
  platform::Random random{config.random_seed, "retry"};
};

}  // namespace control
