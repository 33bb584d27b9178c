// When a station runs without its screen.

#include "app/station_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace app {
namespace {

TEST(RunsWithoutScreen, ATestOrAnAnswerRedirectedOrNoScreen) {
  const auto line = [](std::vector<std::string> args) {
    args.push_back("/1");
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
