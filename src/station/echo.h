#pragma once
// The echo peer's habit: every text the station shows (from a good frame) goes
// back as a message of its own, and every line that came as raw bytes
// (Unfiltered mode: a transmission of bytes up to a carriage return, no frame
// in them, heard from its start) goes back as the same raw bytes. It listens
// to the station's events and posts the work, which the station's main loop
// runs on its own thread, exactly as if the text had been typed.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "control/station.h"

namespace station {

// Cuts the bytes a station receives into the raw lines among them, skipping
// data frames and acknowledgements whole (their header bytes may be carriage
// returns).
class RawLines {
 public:
  void Add(std::string_view bytes);
  // The transmission has ended (or was cut off): a line not ended by then is
  // no line.
  void EndTransmission();
  bool HasLine() const { return !lines_.empty(); }
  // The oldest line, without its carriage return.
  std::string TakeLine();

 private:
  enum class State : std::uint8_t { kText, kHeader, kSkip };
  State state_ = State::kText;
  std::string line_;    // of kText: the line so far
  std::string header_;  // of kHeader: the bytes after the sync
  std::size_t skip_ = 0;
  std::deque<std::string> lines_;
};

// Watches a station and posts the echoes to it, to be queued or sent by its
// own main loop.
class EchoHabit {
 public:
  // Starts echoing what `station` shows, beside its other listeners; this
  // must outlive the station's run.
  void Attach(control::Station& station);

 private:
  RawLines raw_;
  // Raw lines count only from transmissions heard from their start: after a
  // send of its own the station may hear the rest of one (a frame without its
  // sync), which is no line anybody sent. Set once the channel is clear.
  bool heard_from_start_ = false;
};

}  // namespace station
