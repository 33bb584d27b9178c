#pragma once
// `linkchk report LOG`: a log's runs as one HTML page that needs nothing else
// (no script, no style sheet or font from elsewhere; pictures as inline SVG):
// for each run its date, port, device and mode, the table of its figures, a
// timeline of sends, acknowledgements, time-outs, received texts and beacons,
// histograms of attempts per message and of round-trip times, and the duty
// cycle. Every text taken from the log is escaped; lines that are not in the
// log's format are listed with their number and skipped.
//
// Pure: log text in, HTML out.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "stats/run_stats.h"

namespace report {

struct Run {
  int first_line = 0;                              // of its start line, or its first line
  std::map<std::string, std::string> start;        // log, date, port, device; empty without one
  std::vector<stats::Event> events;                // as recorded, with what they meant
  std::vector<std::string> labels;                 // beside events: a sent frame's text
  stats::RunStats stats;                           // computed from the events
  std::map<std::string, std::string> stats_line;   // the run's own figures, when logged
  std::vector<std::pair<int, std::string>> notes;  // other events, with line numbers
};

struct BadLine {
  int number = 0;
  std::string reason;
};

struct LogBook {
  std::vector<Run> runs;
  std::vector<BadLine> bad;
};

LogBook ReadLog(std::string_view text);

// `source` names the log on the page.
std::string RenderReport(std::string_view log_text, std::string_view source);

// Text for HTML: & < > " ' as references, control characters as U+FFFD.
std::string Escape(std::string_view text);

}  // namespace report
