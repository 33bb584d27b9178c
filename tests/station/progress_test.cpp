/*
 * Compares the progress texts of a test run, character by character, with the figures they are
 * made from. The bar and the single message line are plain functions of their arguments, while the
 * writer keeps state between calls and prints only what is new since the last one.
 */
#include "station/progress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "stats/run_stats.h"

namespace station {
namespace {

using stats::MessageOutcome;
using std::chrono::seconds;

// Without a round trip the field stays empty, and the line made from the record then leaves that
// part out.
stats::MessageRecord Record(int number, int attempts, MessageOutcome outcome,
                            std::optional<platform::Duration> rtt = std::nullopt) {
  stats::MessageRecord m;
  m.number = number;
  m.attempts = attempts;
  m.outcome = outcome;
  m.rtt = rtt;
  return m;
}

TEST(ProgressBar, DoneOfNAndTheTimeLeftAtThePaceSoFar) {
  // In the second case 7 of 20 are done in 70 s, 10 s each, so the other 13 need 130 s, shown as
  // 2:10. One of 3 would fill 6.67 of the 20 places and is cut to 6. The number done is padded to
  // the width of the total, and a refused message counts as done.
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
  // The attempts are named for an acknowledgement and a time-out, but not for a cleared message,
  // even though its record holds 1.
  const std::pair<stats::MessageRecord, std::string> kCases[] = {
      {Record(4, 2, MessageOutcome::kAcked, std::chrono::milliseconds(317)),
       "message 4 of 50: acknowledged at attempt 2, round trip 0.317 s"},
      {Record(5, 5, MessageOutcome::kTimedOut), "message 5 of 50: timed out after 5 attempts"},
      {Record(6, 1, MessageOutcome::kCleared), "message 6 of 50: cleared from the queue"},
  };
  for (const auto& [record, line] : kCases) EXPECT_EQ(MessageDoneLine(record, 50), line);
}

// Acknowledged out of attempt order: each line names its own message's attempt.
TEST(ProgressWriter, ALineAMessageInTheOrderQueued) {
  std::ostringstream out;
  ProgressWriter writer(out, ProgressWriter::Style::kLines, 3);
  stats::RunStats figures;
  // The totals agree with the records below, two acknowledged at the first attempt and one at the
  // second, but they don't tell which message needed two.
  figures.acked_at = {2, 1, 0, 0, 0};
  figures.messages = {
      Record(1, 1, MessageOutcome::kAcked),
      Record(2, 2, MessageOutcome::kAcked),
      Record(3, 1, MessageOutcome::kAcked),
  };
  writer.Tell({}, figures);
  writer.Tell({}, figures);  // nothing new: nothing more
  EXPECT_EQ(out.str(),
            "message 1 of 3: acknowledged at attempt 1\n"
            "message 2 of 3: acknowledged at attempt 2\n"
            "message 3 of 3: acknowledged at attempt 1\n");
}

}  // namespace
}  // namespace station
