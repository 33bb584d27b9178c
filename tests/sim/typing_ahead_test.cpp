// Nothing an operator types, and nothing the channel brings, is lost to a send
// of the station's own: operators who type before the echo has come, pastes,
// two operators on one channel, and a retry that falls due while the station
// answers another station's frame.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "radio/radio.h"
#include "sim/support/air_checks.h"
#include "sim/support/random_operator.h"
#include "sim/support/script_helpers.h"
#include "sim/support/send_log.h"
#include "station/virtual_world.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using testing::Dice;
using testing::FramesOf;
using testing::ResentAfterTheirAck;
using testing::SendLog;

// What one station showed, in order, and its time-outs.
struct Watch {
  std::vector<std::string> shown;
  int time_outs = 0;

  void Attach(control::Station& station) {
    station.Listen(control::On<control::event::TextShown>(
        [this](const auto& e) { shown.emplace_back(e.text); }));
    station.Listen(control::On<control::event::TimedOut>([this](const auto&) { ++time_outs; }));
  }
};

station::VirtualStation& AddWatched(station::VirtualWorld& world, const std::string& name,
                                    Watch& watch, bool echo = false) {
  station::StationOptions options;
  options.name = name;
  options.echo = echo;
  auto& station = world.AddStation(options);
  watch.Attach(station.station());
  return station;
}

// A text of 1 to `longest` printable characters that a frame can carry,
// starting with its number so that every text is different.
std::string MessageText(Dice& dice, int number, int longest) {
  for (;;) {
    std::string text = std::to_string(number) + ":";
    const auto length = static_cast<int>(dice.Between(1, longest));
    while (static_cast<int>(text.size()) < length) {
      text += static_cast<char>(dice.Between(' ', '~'));
    }
    text.resize(static_cast<std::size_t>(length));
    if (radio::TextSum(text) != 511) return text;
  }
}

Duration Exponential(Dice& dice, Duration mean) {
  const double u = static_cast<double>(dice.Between(1, 1'000'000)) / 1e6;
  return std::chrono::duration_cast<Duration>(-std::log(u) * mean);
}

// An operator who types messages at a typist's pace, key by key, with pauses
// drawn from an exponential distribution between them.
std::vector<std::string> TypeAtRandom(station::VirtualWorld& world,
                                      station::VirtualStation& station, std::uint64_t seed,
                                      Duration mean_gap, Duration typing_for) {
  Dice dice(seed, "typist " + station.name());
  std::vector<std::string> typed;
  TimePoint at = world.Now();
  const TimePoint until = at + typing_for;
  for (int n = 1;; ++n) {
    at += Exponential(dice, mean_gap);
    if (at >= until) return typed;
    typed.push_back(MessageText(dice, n, 40));
    for (const char c : typed.back() + "\r") {
      world.PressKey(station, std::string(1, c), at);
      at += dice.Between(Duration(40ms), Duration(160ms));
    }
  }
}

// Runs until no station has a message waiting or in flight.
void RunUntilQuiet(station::VirtualWorld& world,
                   std::initializer_list<station::VirtualStation*> stations, Duration limit) {
  const TimePoint end = world.Now() + limit;
  auto busy = [&] {
    for (auto* s : stations) {
      const auto& state = s->station().state;
      if (state.QueueCount > 0 || state.AckPending == 1) return true;
    }
    return false;
  };
  do {
    world.RunFor(10s);
  } while (busy() && world.Now() < end);
  world.RunFor(10s);
}

// Typed texts that never arrived as typed, to show in a failure.
std::string Missing(const std::vector<std::string>& typed, const std::vector<std::string>& shown) {
  std::string missing;
  int keys = 0;
  int messages = 0;
  std::map<std::string, int> arrived;
  for (const auto& text : shown) ++arrived[text];
  for (const auto& text : typed) {
    if (arrived[text] == 0) {
      ++messages;
      keys += static_cast<int>(text.size()) + 1;
      if (missing.size() < 400) missing += " [" + text + "]";
    }
  }
  return std::to_string(messages) + " of " + std::to_string(typed.size()) + " messages (" +
         std::to_string(keys) + " keys) lost:" + missing;
}

void ExpectArrivedOnceInOrder(const std::vector<std::string>& typed,
                              const std::vector<std::string>& shown, const std::string& where) {
  EXPECT_EQ(shown, typed) << where << ": " << Missing(typed, shown);
}

TEST(TypingAhead, AnOperatorWhoTypesBeforeTheEchoHasCome) {
  station::VirtualWorld world(21);
  Watch wa, wb;
  auto& a = AddWatched(world, "A", wa);
  auto& b = AddWatched(world, "B", wb, /*echo=*/true);
  world.RunFor(1s);
  const auto typed = TypeAtRandom(world, a, 21, 2s, 30min);
  world.RunFor(30min);
  RunUntilQuiet(world, {&a, &b}, 3h);

  EXPECT_EQ(wa.time_outs, 0);
  EXPECT_EQ(wb.time_outs, 0);
  ExpectArrivedOnceInOrder(typed, wb.shown, "at the echo station");
  ExpectArrivedOnceInOrder(typed, wa.shown, "echoed back");
  EXPECT_EQ(ResentAfterTheirAck(world.AirLog()), std::vector<std::string>{});
}

// Every line, of 1 to 127 characters, pasted at one moment.
TEST(TypingAhead, APasteOfFiftyLinesArrivesWhole) {
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "to the echo peer" : "to the ack peer");
    station::VirtualWorld world(22);
    Watch wa, wb;
    auto& a = AddWatched(world, "A", wa);
    auto& b = AddWatched(world, "B", wb, echo);
    world.RunFor(1s);
    Dice dice(22, "paste");
    std::vector<std::string> lines;
    std::string paste;
    for (int n = 1; n <= 50; ++n) {
      lines.push_back(MessageText(dice, n, 127));
      paste += lines.back() + "\r";
    }
    world.TypeText(a, paste);
    RunUntilQuiet(world, {&a, &b}, 1h);

    EXPECT_EQ(wa.time_outs + wb.time_outs, 0);
    ExpectArrivedOnceInOrder(lines, wb.shown, "at the far end");
    if (echo) ExpectArrivedOnceInOrder(lines, wa.shown, "echoed back");
    EXPECT_EQ(ResentAfterTheirAck(world.AirLog()), std::vector<std::string>{});
    EXPECT_EQ(FramesOf(world.AirLog(), "A"), 50);
  }
}

TEST(TypingAhead, TwoOperatorsTypeAtRandomOnOneChannel) {
  station::VirtualWorld world(23);
  Watch wa, wb;
  auto& a = AddWatched(world, "A", wa);
  auto& b = AddWatched(world, "B", wb);
  world.RunFor(1s);
  const auto from_a = TypeAtRandom(world, a, 23, 4s, 30min);
  const auto from_b = TypeAtRandom(world, b, 23, 4s, 30min);
  world.RunFor(30min);
  RunUntilQuiet(world, {&a, &b}, 3h);

  EXPECT_EQ(wa.time_outs, 0);
  EXPECT_EQ(wb.time_outs, 0);
  ExpectArrivedOnceInOrder(from_a, wb.shown, "A's at B");
  ExpectArrivedOnceInOrder(from_b, wa.shown, "B's at A");
  EXPECT_EQ(ResentAfterTheirAck(world.AirLog()), std::vector<std::string>{});
}

// Nobody answers A; another station's frame comes at every moment around A's
// first retry, so that the expiry falls before, during and after A's answer
// to it and the resend that follows. The resend runs on the countdown, but an
// expiry that fell while a send of A's was on the line brings the retry a
// whole wait after that send, not at once into its answer.
TEST(TypingAhead, AWaitHeldDuringASendIsWholeAfterIt) {
  const Duration wait = platform::TicksToDuration(91);
  Duration shortest = 1h;
  for (int offset_ms = -1500; offset_ms <= 1500; offset_ms += 100) {
    SCOPED_TRACE("frame of C ends " + std::to_string(offset_ms) + " ms from A's retry");
    station::VirtualWorld world(24);
    auto& a = world.AddStation("A");
    SendLog log;
    log.Attach(a.station());
    world.RunFor(1s);
    world.TypeText(a, "anyone?\r");
    world.RunFor(3s);
    ASSERT_EQ(world.AirLog().size(), 1u);
    const TimePoint retry_due = world.AirLog()[0].key_down + wait;
    const std::string frame = radio::BuildDataFrame("from C", 1) + "\r";
    const Duration air = std::chrono::duration_cast<Duration>(frame.size() * 1s / 120.0);
    const TimePoint ends = retry_due + std::chrono::milliseconds(offset_ms);
    const TimePoint write_at = ends - air;
    world.AddStation(testing::Sender("C", write_at - 494ms, write_at, frame, ends + 275ms));
    world.RunFor(60s);

    const auto counted = log.Counted();
    ASSERT_EQ(counted.size(), 5u);
    for (std::size_t i = 1; i < counted.size(); ++i) {
      const Duration gap = counted[i].key_up - counted[i - 1].key_down;
      shortest = std::min(shortest, gap);
      EXPECT_GE(gap, wait) << "counted retry " << i;
      if (const auto* held_by = log.SendAt(counted[i - 1].key_down + wait)) {
        EXPECT_GE(counted[i].key_up - held_by->key_down, wait) << "counted retry " << i;
      }
    }
  }
  RecordProperty("shortest_gap_ms",
                 std::to_string(std::chrono::duration<double, std::milli>(shortest).count()));
}

}  // namespace
}  // namespace sim
