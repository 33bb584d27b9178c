/*
 * Turns seeded random draws into key presses for one station, and into a script that sends noise
 * from another. PlanUntil runs one action after the other; each hands its keys to the world
 * through Key and yields the time for the next, which next_ keeps between calls. An opened help
 * page or Beacon mode is carried over to the following action in waiting_. The noise script runs
 * inside the world instead and ends through two flags shared with its caller.
 */
#include "sim/support/random_operator.h"

#include "radio/radio.h"
#include "sim/support/script_helpers.h"

namespace sim::testing {

namespace {

using namespace std::chrono_literals;

const std::string kBackspace = "\b";
// Built from a list of characters, because a plain literal that starts with NUL would convert to
// an empty string.
const std::string kF5{'\0', '\x3f'};
const std::string kCursorUp{'\0', '\x48'};

}  // namespace

char Dice::TypedByte() {
  if (Chance(0.01)) return '\t';
  if (Chance(0.02)) return static_cast<char>(Between(0x80, 0xFF));
  return static_cast<char>(Between(0x20, 0x7E));
}

std::string Dice::Text(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(TypedByte());
  return text;
}

// The class has to declare dice_ before next_, since the first start time is drawn from it here.
RandomOperator::RandomOperator(station::VirtualWorld& world, station::VirtualStation& station,
                               std::uint64_t seed, int pace)
    : world_(world),
      station_(station),
      dice_(seed, "operator " + station.name()),
      pace_(pace),
      next_(world.Now() + dice_.Between(0s, 3s)) {}

// An action that starts just before the limit still schedules all its keys, so some can fall after
// it. Pace 0 has to skip the loop, as Think would then add no time.
void RandomOperator::PlanUntil(TimePoint until) {
  while (pace_ > 0 && next_ < until) next_ = Act(next_);
}

TimePoint RandomOperator::Key(const std::string& key, TimePoint at) {
  world_.PressKey(station_, key, at);
  last_key_ = std::max(last_key_, at);
  return at;
}

// The second draw sees only the 95% the first one leaves, so about 71% of pauses are short; at
// pace 2 those last 400 ms to 6 s.
Duration RandomOperator::Think() {
  if (dice_.Chance(0.05)) return pace_ * dice_.Between(15s, 60s);
  if (dice_.Chance(0.25)) return pace_ * dice_.Between(3s, 15s);
  return pace_ * dice_.Between(200ms, 3s);
}

TimePoint RandomOperator::Act(TimePoint at) {
  // The page or the beacon runs until a key some seconds later: any key.
  if (waiting_ != Waiting::kNothing) {
    const std::string keys[] = {"x",          station::kF1, station::kF2, station::kF3,
                                station::kF4, kF5,          " "};
    Key(keys[dice_.Between(0, 6)], at);
    waiting_ = Waiting::kNothing;
    return at + Think();
  }
  // A roll of 85, for example, presses F3 and sets waiting_, so the next action is the key that
  // ends it; 89 to 99 press nothing and only pause.
  const std::int64_t roll = dice_.Between(0, 99);
  if (roll < 70) return TypeMessage(at) + Think();
  if (roll < 74) {
    Key(station::kF2, at);
  } else if (roll < 79) {
    Key(station::kF4, at);
  } else if (roll < 83) {
    Key(station::kF1, at);
    waiting_ = Waiting::kHelpPage;
    return at + dice_.Between(500ms, 20s);
  } else if (roll < 87) {
    Key(station::kF3, at);
    waiting_ = Waiting::kBeacon;
    return at + dice_.Between(1s, 30s);
  } else if (roll < 89) {
    Key(dice_.Chance(0.5) ? kF5 : kCursorUp, at);  // keys the program ignores
  }
  return at + Think();
}

TimePoint RandomOperator::TypeMessage(TimePoint at) {
  // Later draws override earlier ones, which leaves about 72% short, 18% medium and 10% long; a
  // short length can be 0.
  int length = static_cast<int>(dice_.Between(0, 40));
  if (dice_.Chance(0.2)) length = static_cast<int>(dice_.Between(40, 100));
  if (dice_.Chance(0.1)) length = static_cast<int>(dice_.Between(128, 220));
  std::string text = dice_.Text(length);
  // Taken for an acknowledgement by a receiver in Filtered mode.
  if (dice_.Chance(0.02)) text = dice_.Text(2) + "ACK" + text;
  const bool backspaces = dice_.Chance(0.2);
  TimePoint t = at;
  for (char c : text) {
    t += dice_.Between(20ms, 250ms);
    // Backspaces go in before c and t moves past each of them, so the keys stay in order.
    if (backspaces && dice_.Chance(0.08)) {
      for (int n = static_cast<int>(dice_.Between(1, 3)); n > 0; --n) {
        t = Key(kBackspace, t) + dice_.Between(30ms, 200ms);
      }
    }
    Key(std::string(1, c), t);
  }
  if (dice_.Chance(0.9)) Key(station::kEnter, t + dice_.Between(50ms, 400ms));
  return last_key_;
}

namespace {

std::string NoiseBytes(Dice& dice) {
  const std::int64_t roll = dice.Between(0, 99);
  if (roll < 45) return dice.Text(static_cast<int>(dice.Between(1, 60)));
  if (roll < 65) {
    // A frame start whose length promises more than follows.
    std::string bytes = "\xaa\x55" + dice.Text(3);
    bytes.push_back(static_cast<char>(dice.Between(0, 255)));
    return bytes + dice.Text(static_cast<int>(dice.Between(0, 40)));
  }
  if (roll < 75) return radio::AckMessage();
  if (roll < 95) {
    std::string text = dice.Text(static_cast<int>(dice.Between(0, 80)));
    if (radio::TextSum(text) == 511) text += 'x';
    return radio::BuildDataFrame(text, static_cast<int>(dice.Between(0, 255)));
  }
  // Longer than the receive buffer holds, and never a frame start.
  std::string bytes = dice.Text(static_cast<int>(dice.Between(4200, 5000)));
  // Text can draw 0xAA followed by U, which is 0x55. The u put in its place cannot form a new
  // pair.
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if (bytes[i - 1] == '\xaa' && bytes[i] == '\x55') bytes[i] = 'u';
  }
  return bytes;
}

}  // namespace

station::StationOptions NoiseStation(std::string name, std::uint64_t seed, const bool& quiet,
                                     bool& silent) {
  // Has to be built before name is moved from in the next statement.
  const std::string stream = "noise " + name;
  return Scripted(std::move(name), [seed, stream, &quiet, &silent](platform::Services& io) {
    Dice dice(seed, stream);
    io.port.Open(Settings(false));
    for (;;) {
      SleepUntil(io, io.clock.Now() + dice.Between(5s, 60s));
      // Looked at only after a pause, so silent can follow quiet by up to a minute or more. Both
      // flags are held by reference and must outlive the script.
      if (quiet) break;
      const std::string bytes = NoiseBytes(dice);
      io.port.Open(Settings(true));
      SleepUntil(io, io.clock.Now() + dice.Between(100ms, 600ms));
      // In pieces, back to back on the air, so that the channel keeps only a
      // few bytes on the way at any moment.
      const std::string all = bytes + '\r';
      for (std::size_t at = 0; at < all.size(); at += 64) io.port.Write(all.substr(at, 64));
      SleepUntil(io, io.clock.Now() + dice.Between(0ms, 300ms));
      io.port.Open(Settings(false));
    }
    silent = true;
    for (;;) io.clock.Idle(platform::kNever, {});
  });
}

}  // namespace sim::testing
