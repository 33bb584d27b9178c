// A message nobody answers is given up on time, whatever else the channel
// carries: another station's beacon, another operator's messages, or both.
// Their frames make the station answer and send its message again at once,
// uncounted; that resend runs on the countdown and must not hold off the
// counted retries or the time-out.

#include <gtest/gtest.h>

#include <cmath>

#include "radio/radio.h"
#include "sim/support/random_operator.h"
#include "sim/support/send_log.h"
#include "station/virtual_world.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using station::StationOptions;
using station::VirtualStation;
using station::VirtualWorld;
using testing::Dice;
using testing::Send;
using testing::SendLog;

const Duration kWait = platform::TicksToDuration(91);

double Ms(Duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

Duration Exponential(Dice& dice, Duration mean) {
  const double u = static_cast<double>(dice.Between(1, 1'000'000)) / 1e6;
  return std::chrono::duration_cast<Duration>(-std::log(u) * mean);
}

// An operator who types a message of 1 to 40 characters now and then, key by key.
void TypeAtRandom(VirtualWorld& world, VirtualStation& station, std::uint64_t seed,
                  Duration typing_for) {
  Dice dice(seed, "typist " + station.name());
  TimePoint at = world.Now();
  const TimePoint until = at + typing_for;
  for (int n = 1;; ++n) {
    at += Exponential(dice, 3s);
    if (at >= until) return;
    std::string text = std::to_string(n) + ":" + dice.Text(static_cast<int>(dice.Between(0, 38)));
    if (radio::TextSum(text) == 511) text += "x";
    for (const char c : text + "\r") {
      world.PressKey(station, std::string(1, c), at);
      at += dice.Between(Duration(40ms), Duration(160ms));
    }
  }
}

struct Traffic {
  const char* name;
  bool beacon;  // B beacons
  bool typist;  // C types at random; it hears nobody, so it answers nobody
};

void ExpectTimeOutOnTime(const Traffic& traffic, std::uint64_t seed) {
  VirtualWorld world(seed);
  SendLog log;
  auto& a = world.AddStation("A");
  log.Attach(a.station());
  if (traffic.beacon) {
    auto& b = world.AddStation("B");
    world.PressKey(b, platform::keys::kF3, world.Now() + 500ms);
  }
  if (traffic.typist) {
    StationOptions options;
    options.name = "C";
    options.impairments.loss_percent = 100;
    auto& c = world.AddStation(options);
    TypeAtRandom(world, c, seed, 3min);
  }
  world.RunFor(1s);
  // A's message goes out at a different moment of the others' traffic each time.
  world.TypeText(a, "lost\r", world.Now() + static_cast<int>(seed) * 173ms);
  world.RunFor(90s);

  ASSERT_EQ(log.time_outs.size(), 1u) << "not given up after " << log.sends.size() << " sends";
  const auto counted = log.Counted();
  ASSERT_EQ(counted.size(), 5u);
  for (std::size_t i = 1; i < counted.size(); ++i) {
    EXPECT_GE(counted[i].key_up - counted[i - 1].key_down, kWait)
        << "counted retry " << i << " after " << Ms(counted[i].key_up - counted[i - 1].key_down)
        << " ms";
  }
  // Due a whole wait after the fifth send; a send on the line then ends first.
  TimePoint due = counted.back().key_down + kWait;
  if (const Send* on_line = log.SendAt(due)) due = on_line->key_down;
  EXPECT_LE(log.time_outs[0], due)
      << Ms(log.time_outs[0] - counted.back().key_down) << " ms after the fifth send";
}

TEST(TimeOut, ComesOnTimeWhateverTheChannelCarries) {
  for (const Traffic traffic : {Traffic{"a beacon", true, false}, Traffic{"a typist", false, true},
                                Traffic{"a beacon and a typist", true, true}}) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(traffic.name) + ", seed " + std::to_string(seed));
      ExpectTimeOutOnTime(traffic, seed);
    }
  }
}

}  // namespace
}  // namespace sim
