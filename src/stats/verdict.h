#pragma once
// What a run comes to, in one line and one exit status: how many of the test's
// messages were acknowledged, how many timed out, the median round trip, PASS
// or FAIL against the delivery rate asked for, and whether the run was ended
// before its last message. The same from a live run and from its log.

#include <optional>
#include <string>

#include "stats/run_stats.h"

namespace stats {

inline constexpr int kExitAllAcknowledged = 0;
// Not every message acknowledged; with a pass rate, fewer than it asks.
inline constexpr int kExitSomeFailed = 3;
inline constexpr int kExitInterrupted = 4;  // ended before its last message

struct Verdict {
  int expected = 0;  // the test's messages; without a test, those queued
  int acknowledged = 0;
  int timed_out = 0;
  int done = 0;  // acknowledged or timed out
  bool test = false;
  bool interrupted = false;
  std::optional<double> pass;  // percent
  std::optional<Duration> median_rtt;

  double delivery_percent() const;
  // Against `pass`; nullopt without one.
  std::optional<bool> passed() const;
  // "48 of 50 messages acknowledged (96 %), none timed out, median round trip 0.312 s".
  std::string Line() const;
  // "interrupted after 3 of 20".
  std::string InterruptedText() const;
  int ExitStatus() const;
};

// `test`: the test's number of messages, when one ran.
Verdict Judge(const RunStats& stats, std::optional<int> test, std::optional<double> pass,
              bool interrupted);

// A percentage as the verdict writes it: "96", "66.7".
std::string FormatPercent(double percent);

}  // namespace stats
