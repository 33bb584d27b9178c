// On a clean channel nothing may be lost to the program's own retry timing:
// a steady exchange with the echo peer, a burst of queued messages, and two
// operators who press Enter at the same moment.

#include <gtest/gtest.h>

#include <map>

#include "radio/radio.h"
#include "sim/support/air_checks.h"
#include "station/virtual_world.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using testing::FramesOf;
using testing::ResentAfterTheirAck;

// What one station did, seen through its events.
struct Watch {
  std::map<std::string, int> shown;  // text -> times shown
  int time_outs = 0;

  // Observers for a station; keeps an observer for shown texts that is already there.
  std::function<void(control::Station&)> Setup() {
    return [this](control::Station& station) {
      station.Listen(control::On<control::event::TextShown>(
          [this](const auto& e) { ++shown[std::string(e.text)]; }));
      station.Listen(control::On<control::event::TimedOut>([this](const auto&) { ++time_outs; }));
    };
  }
};

station::VirtualStation& AddWatched(station::VirtualWorld& world, const std::string& name,
                                    Watch& watch, bool echo = false) {
  station::StationOptions options;
  options.name = name;
  options.echo = echo;
  // Stations start on the next run: the echo's observer is in place, and Setup chains it.
  auto& station = world.AddStation(options);
  watch.Setup()(station.station());
  return station;
}

TEST(RetryTiming, AMessageEveryFourSecondsToTheEchoPeerForHalfAnHour) {
  station::VirtualWorld world(11);
  Watch wa, wb;
  auto& a = AddWatched(world, "A", wa);
  AddWatched(world, "B", wb, /*echo=*/true);
  world.RunFor(1s);
  constexpr int kMessages = 30 * 60 / 4;
  for (int i = 1; i <= kMessages; ++i) {
    world.TypeText(a, "msg " + std::to_string(i) + " payload\r");
    world.RunFor(4s);
  }
  world.RunFor(10s);

  EXPECT_EQ(wa.time_outs, 0);
  EXPECT_EQ(wb.time_outs, 0);
  ASSERT_EQ(wb.shown.size(), static_cast<std::size_t>(kMessages));
  for (int i = 1; i <= kMessages; ++i) {
    const std::string text = "msg " + std::to_string(i) + " payload";
    EXPECT_EQ(wb.shown[text], 1) << text << " at B";
    EXPECT_EQ(wa.shown[text], 1) << text << " echoed at A";
  }
  EXPECT_EQ(ResentAfterTheirAck(world.AirLog()), std::vector<std::string>{});
  // Nothing was lost, so nothing needed sending twice.
  EXPECT_EQ(FramesOf(world.AirLog(), "A"), kMessages);
  EXPECT_EQ(FramesOf(world.AirLog(), "B"), kMessages);
}

TEST(RetryTiming, AHundredQueuedMessagesGoOutOnceEach) {
  station::VirtualWorld world(12);
  Watch wa, wb;
  auto& a = AddWatched(world, "A", wa);
  AddWatched(world, "B", wb);
  world.RunFor(1s);
  // The first goes out at once; the rest are pasted while it waits for its
  // answer (keys pasted during a send would meet the wait for a clear channel).
  constexpr int kMessages = 100;
  auto text = [](int i) { return "burst " + std::to_string(i); };
  world.TypeText(a, text(1) + "\r");
  world.RunFor(1s);
  std::string paste;
  for (int i = 2; i <= kMessages; ++i) {
    ASSERT_NE(radio::TextSum(text(i)), 511) << "a text no frame can carry";
    paste += text(i) + "\r";
  }
  world.TypeText(a, paste);
  world.RunFor(kMessages * 2s);

  EXPECT_EQ(wa.time_outs, 0);
  ASSERT_EQ(wb.shown.size(), static_cast<std::size_t>(kMessages));
  for (const auto& [shown, times] : wb.shown) EXPECT_EQ(times, 1) << shown;
  EXPECT_EQ(ResentAfterTheirAck(world.AirLog()), std::vector<std::string>{});
  EXPECT_EQ(FramesOf(world.AirLog(), "A"), kMessages);
  EXPECT_EQ(a.station().state.QueueCount, 0);
}

// Both key up inside the modem's key-up time, so neither hears the other
// before it sends: the frames collide, and their retries must not.
TEST(RetryTiming, TwoOperatorsPressEnterTogether) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    station::VirtualWorld world(seed);
    Watch wa, wb;
    auto& a = AddWatched(world, "A", wa);
    auto& b = AddWatched(world, "B", wb);
    world.RunFor(1s);
    const TimePoint t = world.Now() + 1s;
    world.TypeText(a, "from A over\r", t);
    world.TypeText(b, "from B over\r", t + 50ms);
    world.RunFor(60s);

    EXPECT_EQ(wa.time_outs, 0);
    EXPECT_EQ(wb.time_outs, 0);
    EXPECT_EQ(wb.shown, (std::map<std::string, int>{{"from A over", 1}}));
    EXPECT_EQ(wa.shown, (std::map<std::string, int>{{"from B over", 1}}));
    EXPECT_EQ(ResentAfterTheirAck(world.AirLog()), std::vector<std::string>{});
  }
}

// Without DSR a station hears nothing of a frame that comes while it sends
// itself, and no carrier tells it the two collided. The test's next message
// and the echo of the one before go out a moment apart, as on a full-duplex
// line: their retries must fall out of step, not meet until both give up. A
// resend after the other's frame may still meet the other's next send, so a
// rare time-out is left; in lock step nearly every message timed out.
TEST(RetryTiming, TwoStationsWithoutDsrFallOutOfStep) {
  constexpr int kMessages = 50;
  constexpr int kRuns = 10;
  int time_outs_a = 0;
  int time_outs_b = 0;
  for (std::uint64_t seed = 1; seed <= kRuns; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    station::VirtualWorld world(seed);
    Watch wa, wb;
    station::StationOptions at_a;
    at_a.name = "A";
    at_a.ignore_dsr = true;
    at_a.test = station::TestRunOptions{.count = kMessages, .gap = 500ms};
    auto& a = world.AddStation(at_a);
    wa.Setup()(a.station());
    station::StationOptions at_b;
    at_b.name = "B";
    at_b.ignore_dsr = true;
    at_b.echo = true;
    auto& b = world.AddStation(at_b);
    wb.Setup()(b.station());
    // The echo of the last message finds A gone once its test has ended.
    b.station().Listen(control::On<control::event::TimedOut>([&](const auto&) {
      if (!a.ended()) ++time_outs_b;
    }));
    for (int minute = 0; minute < 60 && !a.ended(); ++minute) world.RunFor(1min);

    EXPECT_TRUE(a.ended()) << "the test run did not end";
    // Each shown once; one that timed out may have arrived all the same.
    EXPECT_GE(wb.shown.size() + static_cast<std::size_t>(wa.time_outs),
              static_cast<std::size_t>(kMessages));
    for (const auto& [text, times] : wb.shown) EXPECT_EQ(times, 1) << text;
    time_outs_a += wa.time_outs;
  }
  // At most one in fifty, at either end.
  EXPECT_LE(time_outs_a, kRuns * kMessages / 50);
  EXPECT_LE(time_outs_b, kRuns * kMessages / 50);
  RecordProperty("time_outs", std::to_string(time_outs_a) + " + " + std::to_string(time_outs_b));
}

// With nobody else on the air the retries keep their exact interval.
TEST(RetryTiming, RetriesToNobodyStayExactlyFiveSecondsApart) {
  station::VirtualWorld world(13);
  auto& a = world.AddStation("A");
  world.RunFor(1s);
  world.TypeText(a, "anyone?\r");
  world.RunFor(40s);
  const auto& log = world.AirLog();
  ASSERT_EQ(log.size(), 5u);
  for (std::size_t i = 1; i < log.size(); ++i) {
    EXPECT_EQ(log[i].key_up - log[i - 1].key_down, platform::TicksToDuration(91)) << i;
  }
}

}  // namespace
}  // namespace sim
