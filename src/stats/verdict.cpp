/*
 * Sums a run up for people and for scripts. Judge copies the counts and the median round trip out
 * of the run's statistics, and the methods then derive the rate, the text and the exit status from
 * those fields alone. Without a test the expected count is the number of messages in the
 * statistics, and the exit status is 0 whatever was lost.
 */
#include "stats/verdict.h"

#include <cmath>
#include <cstdio>

#include "stats/fixed_text.h"

namespace stats {

double Verdict::delivery_percent() const {
  return expected > 0 ? 100.0 * acknowledged / expected : 0.0;
}

std::optional<bool> Verdict::passed() const {
  // A run that expected nothing meets any rate, as 0 is compared with 0.
  if (!pass) return std::nullopt;
  // Compared as written, so that 45 of 50 passes at 90 whatever the rounding.
  return acknowledged * 100.0 >= *pass * expected - 1e-9;
}

std::string FormatPercent(double percent) {
  // Rounded before the choice of decimals, so that 95.96 becomes 96 and is written "96", while
  // 66.666 is written "66.7".
  const double tenths = std::round(percent * 10.0) / 10.0;
  return FixedText(tenths, tenths == std::floor(tenths) ? 0 : 1);
}

std::string Verdict::Line() const {
  std::string line =
      std::to_string(acknowledged) + " of " + std::to_string(expected) + " message" +
      (expected == 1 ? "" : "s") + " acknowledged (" + FormatPercent(delivery_percent()) + " %), " +
      (timed_out == 0 ? std::string("none") : std::to_string(timed_out)) + " timed out";
  if (median_rtt) line += ", median round trip " + FormatDuration(*median_rtt) + " s";
  return line;
}

std::string Verdict::InterruptedText() const {
  return "interrupted after " + std::to_string(done) + " of " + std::to_string(expected);
}

int Verdict::ExitStatus() const {
  if (!test) return kExitAllAcknowledged;
  if (interrupted) return kExitInterrupted;
  // A pass rate says how much loss the link may show: at or above it the test
  // passes, time-outs and all.
  if (const auto ok = passed()) return *ok ? kExitAllAcknowledged : kExitSomeFailed;
  return acknowledged < expected || timed_out > 0 ? kExitSomeFailed : kExitAllAcknowledged;
}

Verdict Judge(const RunStats& stats, std::optional<int> test, std::optional<double> pass,
              bool interrupted) {
  Verdict v;
  v.test = test.has_value();
  v.expected = test ? *test : static_cast<int>(stats.messages.size());
  v.acknowledged = stats.acked();
  v.timed_out = stats.timed_out;
  v.done = v.acknowledged + v.timed_out;
  v.interrupted = interrupted;
  v.pass = pass;
  v.median_rtt = Percentile(stats.rtts, 50);
  return v;
}

}  // namespace stats
