/*
 * Checks the texts a test run reports and the choice to run without a screen, each against
 * hand-worked results. The first two tests feed plain progress and figures into the formatting
 * functions and compare whole strings, so spacing counts too. The last sends real arguments
 * through ParseCommandLine before asking RunsWithoutScreen.
 */
#include "app/progress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/command_line.h"
#include "app/station_run.h"

namespace app {
namespace {

using std::chrono::seconds;

// Time left is elapsed time per finished message, times the messages left: 7 done in 70 s is 10 s
// each, so 13 more take 130 s, or 2:10. A time-out counts as done. The bar has 20 cells and rounds
// down: 1 of 3 fills 6. With nothing done there is no pace, hence no estimate.
TEST(ProgressBar, DoneOfNAndTheTimeLeftAtThePaceSoFar) {
  const std::pair<TestProgress, std::string> kCases[] = {
      {{.count = 20}, "[....................]  0/20  acknowledged 0  timed out 0"},
      {{.count = 20, .acked = 6, .timed_out = 1, .elapsed = seconds(70)},
       "[#######.............]  7/20  acknowledged 6  timed out 1  about 2:10 left"},
      {{.count = 3, .acked = 1, .elapsed = seconds(2000)},
       "[######..............] 1/3  acknowledged 1  timed out 0  about 1:06:40 left"},
      // Done: no time left to guess.
      {{.count = 2, .acked = 1, .refused = 1, .elapsed = seconds(9)},
       "[####################] 2/2  acknowledged 1  timed out 0"},
  };
  for (const auto& [progress, bar] : kCases) EXPECT_EQ(ProgressBar(progress), bar);
}

TEST(MessageDoneLine, SaysWhatBecameOfTheMessage) {
  stats::RunStats figures;
  figures.acked_at = {3, 1, 0, 0, 0};
  figures.rtts = {std::chrono::milliseconds(312), std::chrono::milliseconds(317)};
  // The fourth acknowledgement came at attempt 2.
  EXPECT_EQ(MessageDoneLine({.count = 50, .acked = 4}, figures, {.count = 50, .acked = 3}),
            "message 4 of 50: acknowledged at attempt 2, round trip 0.317 s");
  // The timed-out count has grown since the earlier progress, while the acknowledged count has
  // not, so the line reports a time-out. The message number is 4 + 1 = 5.
  EXPECT_EQ(MessageDoneLine({.count = 50, .acked = 4, .timed_out = 1}, figures,
                            {.count = 50, .acked = 4}),
            "message 5 of 50: timed out after 5 attempts");
}

TEST(RunsWithoutScreen, ATestOrAnAnswerRedirectedOrNoScreen) {
  const auto line = [](std::vector<std::string> args) {
    args.push_back("/1");
    // std::get throws if the arguments do not parse to a CommandLine, so a mistyped row fails the
    // test.
    return std::get<CommandLine>(ParseCommandLine(args));
  };
  struct Case {
    std::vector<std::string> args;
    bool input_tty, output_tty, headless;
  };
  const Case kCases[] = {
      {{}, false, false, false},  // a plain run still wants its terminal, and says so
      {{"--test", "5"}, true, true, false},
      {{"--test", "5"}, false, true, true},
      {{"--test", "5"}, true, false, true},
      {{"--answer", "echo"}, true, false, true},
      {{"--no-screen"}, true, true, true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RunsWithoutScreen(line(c.args), c.input_tty, c.output_tty), c.headless)
        << c.args.size() << c.input_tty << c.output_tty;
  }
}

}  // namespace
}  // namespace app
