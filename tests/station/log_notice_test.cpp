// The log's notices on the screen: one when it stopped, one when it dropped
// lines, each once however long the trouble lasts, through the main loop.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "control/control.h"
#include "station/assembly.h"
#include "support/fake_platform.h"

namespace station {
namespace {

using namespace std::chrono_literals;

// Takes every line and keeps none, so that in these runs the only signs of trouble are what the
// two callbacks set further down report.
class NoSink : public platform::LineSink {
 public:
  void WriteLine(std::string_view) override {}
};

// Counts rows, not occurrences: a row that holds the text twice adds 1, and a text broken over two
// rows is not found. Rows are numbered from 1.
int CountOnScreen(const control::Station& station, const std::string& text) {
  int count = 0;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    count += station.video.RowText(row).find(text) != std::string::npos;
  }
  return count;
}

TEST(LogNotice, OnceForAStopAndOnceForDroppedLines) {
  const std::string kStopped = "*** Log stopped: cannot write log file x: No space left ***";
  const std::string kDropping = "*** Log: lines dropped, its reader is not reading ***";
  const struct {
    bool stops;
    bool drops;
  } kCases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.stops) + " " + std::to_string(c.drops));
    fake::World world;
    NoSink sink;
    bool trouble = false;
    control::StationConfig config;
    config.command_tail = "/1";
    config.ignore_dsr = true;
    Description description(world.StationDevices(), std::move(config));
    description.log.sink = &sink;
    // Both callbacks read `trouble` and `c` by reference, so the test can switch the trouble on
    // after the description has been moved into the assembly. The sink and the flag are declared
    // before the assembly and so outlive it.
    description.log.problem = [&]() -> std::optional<std::string> {
      if (trouble && c.stops) return "cannot write log file x: No space left";
      return std::nullopt;
    };
    description.log.dropping = [&] { return trouble && c.drops; };
    Assembly assembly(std::move(description));
    control::Station& station = assembly.station();
    ASSERT_EQ(control::Startup(station), control::StartupOutcome::kRunning);
    // The main loop is left through the exception that `stop_at` brings about. The station keeps
    // its state, so the next call carries on from there.
    const auto run_until = [&](platform::TimePoint until) {
      world.stop_at = until;
      EXPECT_THROW(control::MainLoopEntry(station), fake::RunOver);
    };
    // A stretch without trouble comes first, so that a notice can only come from a change in a
    // running station.
    world.ReceiveAt(platform::TimePoint(1s), "before");
    run_until(platform::TimePoint(2s));
    trouble = true;
    // Received bytes are events of the station: each one looks again.
    for (int second = 3; second < 6; ++second) {
      world.ReceiveAt(platform::TimePoint(std::chrono::seconds(second)), "more");
      run_until(platform::TimePoint(std::chrono::seconds(second) + 500ms));
    }
    // With bytes at 3, 4 and 5 s there are three chances to notice; a notice given at each would
    // count 3, not 1.
    EXPECT_EQ(CountOnScreen(station, kStopped), c.stops ? 1 : 0);
    EXPECT_EQ(CountOnScreen(station, kDropping), c.drops ? 1 : 0);
  }
}

}  // namespace
}  // namespace station
