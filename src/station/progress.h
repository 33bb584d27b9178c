#pragma once
// What a run without a screen tells on standard error while it runs: for a
// test, one plain line per message done, or, on a terminal, one line kept up
// to date (done of N, acknowledged, timed out, time left); for a station that
// only answers, one line per frame it received.
//
// It watches the station's figures (the statistics' recorder, which listens
// before it) and posts its writes, so they happen at the main loop's next
// pass and never while the radio is keyed.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "control/station.h"
#include "platform/time.h"
#include "stats/run_stats.h"

namespace station {

// Where a test stands.
struct TestProgress {
  int count = 0;  // the test's N
  int acked = 0;
  int timed_out = 0;
  int refused = 0;
  platform::Duration elapsed{};

  int done() const { return acked + timed_out + refused; }
};

// "[#######.............]   7/20  acknowledged 6  timed out 1  about 1:23 left";
// the time left from the pace so far, none before the first message is done.
std::string ProgressBar(const TestProgress& progress);

// What became of a message that is done, one line without its end:
// "message 7 of 20: acknowledged at attempt 2, round trip 0.312 s".
std::string MessageDoneLine(const stats::MessageRecord& message, int count);

class ProgressWriter {
 public:
  enum class Style { kLines, kBar };
  // `count` is the test's N, or 0 for a station that only answers.
  ProgressWriter(std::ostream& out, Style style, int count);

  // Starts watching; `figures` are the station's, kept by a listener added before.
  void Attach(control::Station& station, const stats::RunStats& figures);
  // The run has ended: what was not told yet is told, the bar's line ended.
  void Finish();

  // Tells of the messages done since it last told (the listener's posts call it).
  void Tell(platform::TimePoint now, const stats::RunStats& figures);

 private:
  void Write(const std::string& text);
  void WriteUnwritten();

  std::ostream& out_;
  Style style_;
  control::Station* station_ = nullptr;
  const stats::RunStats* figures_ = nullptr;
  TestProgress shown_;
  std::size_t bar_width_ = 0;           // of the bar last drawn, 0 when none stands
  std::size_t next_record_ = 0;         // the first message not yet told of
  std::vector<std::string> unwritten_;  // a station that answers: lines not yet written
};

}  // namespace station
