// linkchk study: its words read into a request or refused with what is wrong,
// and a sweep that gives the same figures and log however many points run at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/study_run.h"

namespace app {
namespace {

TEST(ParseStudy, ValuesListsAndErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of the message; empty for a request
  };
  // Each case pins down which word is blamed: in the third the largest 64-bit seed is in order and
  // only --beacon=x is at fault. An empty entry, as in 2,,5, is refused and quoted as it stands,
  // and two lists are refused because a study sweeps one value.
  const Case cases[] = {
      {{"study"}, ""},
      {{"study", "--stations", "2,5,10", "--loss=10", "--json", "s.json", "-o", "s.html"}, ""},
      {{"study", "--gap", "0.5,2", "--seed", "18446744073709551615", "--beacon=x"},
       "--beacon takes no value"},
      {{"study", "--stations", "0"}, "--stations: \"0\" is not a whole number from 1 to 100"},
      {{"study", "--stations", "2,,5"}, "--stations: \"\""},
      {{"study", "--seed", "-1"},
       "--seed: \"-1\" is not a whole number from 0 to 18446744073709551615 (see"},
      {{"study", "--loss", "101"}, "--loss: \"101\""},
      {{"study", "--messages", "2.5"}, "--messages: \"2.5\""},
      {{"study", "--stations", "2,3", "--loss", "0,10"}, "--stations and --loss both have lists"},
      {{"study", "--beacon", "--gap", "1,2"}, "--gap cannot be swept"},
      {{"study", "--json"}, "--json needs a value"},
      {{"study", "-o", ""}, "-o needs the name of a file"},
      {{"study", "/1"}, "unknown option /1"},
  };
  for (const Case& c : cases) {
    // The second word names the case, since the first is the same in all of them; the bare command
    // has no second.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "study");
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    if (c.error.empty()) {
      // This must stop the test on failure, because std::get on the wrong alternative throws.
      ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
      EXPECT_TRUE(std::get<CommandLine>(parsed).study.has_value());
    } else {
      ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed));
      const CommandLineError& error = std::get<CommandLineError>(parsed);
      EXPECT_NE(error.message.find(c.error), std::string::npos) << error.message;
      EXPECT_EQ(error.exit_status, 2);
    }
  }
  const auto sweep = std::get<CommandLine>(ParseCommandLine(
      {"study", "--stations", "2,5,10", "--loss=10", "--seed", "18446744073709551615"}));
  EXPECT_EQ(sweep.study->stations, (std::vector<int>{2, 5, 10}));
  // A single value still becomes a list, here of one.
  EXPECT_EQ(sweep.study->loss_percent, (std::vector<double>{10}));
  // The largest unsigned 64-bit number: a signed type could not hold it and a double would round
  // it up by one.
  EXPECT_EQ(sweep.study->seed, 18446744073709551615ULL);
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs one request twice, a point at a time and then three at once, and compares figures and log
// byte for byte. Only the number of jobs and the log's name may differ between the two.
TEST(RunStudyPoints, TheSameFiguresAndLogWhateverRunsAtOnce) {
  StudyRequest request;
  request.stations = {1, 2, 3};
  request.messages = 3;
  request.gap_seconds = {5};
  request.loss_percent = {20};
  request.duration_seconds = 300;
  // A fixed seed makes chance fall alike in both runs; with 20 percent loss, differing seeds could
  // change the figures by themselves.
  request.seed = 5;
  const std::string dir = ::testing::TempDir();
  request.jobs = 1;
  request.log = dir + "/study_alone.log";
  const stats::Study alone = RunStudyPoints(request);
  // As many jobs as points, so that all three may run together.
  request.jobs = 3;
  request.log = dir + "/study_together.log";
  const stats::Study together = RunStudyPoints(request);
  EXPECT_EQ(stats::StudyJson(alone).dump(), stats::StudyJson(together).dump());
  const std::string log = Contents(dir + "/study_alone.log");
  EXPECT_EQ(log, Contents(dir + "/study_together.log"));
  // No separate part of the log may be left beside the whole one.
  EXPECT_FALSE(std::filesystem::exists(dir + "/study_together.log.part1"));
  EXPECT_EQ(alone.swept, stats::SweptValue::kStations);
  // The seeds of the first two points are read by index further down, so a wrong count has to end
  // the test here.
  ASSERT_EQ(alone.points.size(), 3U);
  // Point after point, each whole.
  EXPECT_LT(log.rfind("@P1."), log.find("@P2."));
  // The last mention of one point is compared with the first of the next, so a single line out of
  // place fails.
  EXPECT_LT(log.rfind("@P2."), log.find("@P3.S03 "));
  // Points do not share the request's seed as it is: at least these two run on different ones.
  EXPECT_NE(alone.points[0].setting.seed, alone.points[1].setting.seed);
}

}  // namespace
}  // namespace app
