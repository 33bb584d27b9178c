#pragma once
// A random operator at one station of a virtual world: types messages (with
// backspaces, now and then 128 characters and more, now and then "ACK" where a
// receiver looks for an acknowledgement), clears with F2, switches modes with
// F4, opens the help page with F1 and Beacon mode with F3 and presses a key
// some seconds later, and thinks in between. Never presses Escape. And a
// station that puts noise on the channel.

#include <cstdint>
#include <string>

#include "platform/random.h"
#include "station/virtual_world.h"

namespace sim::testing {

// Draws from the run's seeded random numbers.
class Dice {
 public:
  Dice(std::uint64_t seed, std::string_view stream) : random_(seed, stream) {}
  bool Chance(double probability) { return random_.Chance(probability); }
  // lo to hi, both included.
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(random_.Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  Duration Between(Duration lo, Duration hi) { return Duration{Between(lo.count(), hi.count())}; }
  // A byte an operator can type: printable mostly, sometimes a tab or a
  // character of the upper half. Never Escape, Enter, backspace or NUL.
  char TypedByte();
  std::string Text(int length);

 private:
  platform::Random random_;
};

class RandomOperator {
 public:
  // `pace` stretches the pauses between actions; 0 is an operator who only
  // watches the screen.
  RandomOperator(station::VirtualWorld& world, station::VirtualStation& station, std::uint64_t seed,
                 int pace);

  // Schedules this operator's keys for every action that starts before `until`.
  void PlanUntil(TimePoint until);
  // The time of the last key scheduled.
  TimePoint last_key() const { return last_key_; }

 private:
  enum class Waiting { kNothing, kHelpPage, kBeacon };

  TimePoint Act(TimePoint at);  // one action; returns when the next one starts
  TimePoint TypeMessage(TimePoint at);
  TimePoint Key(const std::string& key, TimePoint at);
  Duration Think();

  station::VirtualWorld& world_;
  station::VirtualStation& station_;
  Dice dice_;
  int pace_;
  TimePoint next_{};
  TimePoint last_key_{};
  Waiting waiting_ = Waiting::kNothing;
};

// A foreign transmitter that keys up now and then, without listening first,
// and sends random bytes, false frame starts, bare acknowledgements, data
// frames of its own, or a long stream without any frame start. Once `quiet` is
// set (between runs, by the test thread) it ends the transmission under way,
// sets `silent` and falls silent for good.
station::StationOptions NoiseStation(std::string name, std::uint64_t seed, const bool& quiet,
                                     bool& silent);

}  // namespace sim::testing
