#pragma once
// Whether a run's own figures (the stats line it logged when it ended) agree
// with the figures its events give when read back. Counts must be equal; times
// may differ by what the log's rounding to milliseconds allows: a millisecond
// a keyed send for keyed time, one for a round trip and two for the length.

#include <string>
#include <vector>

#include "stats/line_fields.h"
#include "stats/run_stats.h"

namespace report {

struct Difference {
  std::string figure;  // the stats line's key: "keyed"
  std::string logged;  // what the run said: "79.217"
  std::string events;  // what its events give: "79.210"
  std::string by;      // "0.007 s", "2", or empty when either is no number
};

struct Agreement {
  std::vector<Difference> differ;
  std::vector<std::string> missing;  // figures the stats line does not have (older logs)
  int compared = 0;
};

// `sends` is the number of keyed sends the events hold.
Agreement Compare(const stats::RunStats& events, int sends, const stats::LineFields& stats_line);

}  // namespace report
