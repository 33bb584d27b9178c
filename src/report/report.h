#pragma once
// `linkchk report LOG`: a log's runs as one HTML page that needs nothing else
// (no script, no style sheet or font from elsewhere; pictures as inline SVG):
// for each run its conditions, a verdict, the table of its figures and of its
// messages, a timeline, round trips over the run, histograms of attempts and
// round trips, and the duty cycle. Every text taken from the log is escaped;
// lines that are not in the log's format are counted, the first ones listed
// with their number, and skipped.
//
// The log is read as a stream (LogReader) and the page written as one
// (PageWriter): what is kept grows with the messages of a run, never with the
// bytes of the file. A log of several stations ("@NAME " before each line)
// is one stream of runs per station.
//
// Pure: log text in, HTML out.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/timeline.h"
#include "stats/line_fields.h"
#include "stats/run_stats.h"
#include "stats/verdict.h"

namespace report {

// How many skipped lines, other events and stations are kept to be named.
inline constexpr std::size_t kListed = 100;
inline constexpr std::size_t kMaxStations = 64;
// A longer line is skipped without being kept whole.
inline constexpr std::size_t kMaxLine = 4 << 20;
// Runs shown in full on a page; the rest are counted (the JSON and CSV have all).
inline constexpr int kRunsShown = 1000;

struct Run {
  std::int64_t first_line = 0;   // of its start line, or its first line
  std::string station;           // its "@NAME" tag; empty without one
  stats::LineFields start;       // the start line's fields; empty without
  stats::LineFields end;         // the end line's fields
  bool ended = false;            // an end line was read
  stats::RunStats stats;         // computed from the events
  stats::LineFields stats_line;  // the run's own figures, when logged
  std::vector<std::pair<std::int64_t, std::string>> notes;  // other events: the first kListed
  std::int64_t notes_count = 0;
  Timeline timeline;
  int sends = 0;  // keyed sends, for the tolerance of keyed time
};

struct BadLine {
  std::int64_t number = 0;
  std::string_view reason;  // a text of the program's own, which lives as long as it
};

// Lines in, runs out: each run is handed over once the next start line of its
// station, or the end of the log, closes it.
class LogReader {
 public:
  using RunDone = std::function<void(Run&&)>;
  explicit LogReader(RunDone done);
  ~LogReader();
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // Any piece of the log; lines may be split anywhere.
  void Feed(std::string_view bytes);
  // The last line if it has no line end, then every open run.
  void Finish();

  std::int64_t lines() const { return number_; }
  const std::vector<BadLine>& bad() const { return bad_; }  // the first kListed
  std::int64_t bad_count() const { return bad_count_; }

 private:
  struct Stream;
  void Line(std::string_view line);
  // `reason` is a text of the program's own (kept as it is, not copied).
  void Skip(std::string_view reason);
  Stream& StreamOf(std::string_view station);

  RunDone done_;
  std::int64_t number_ = 0;
  std::string pending_;  // a line not yet ended
  bool overlong_ = false;
  std::vector<BadLine> bad_;
  std::int64_t bad_count_ = 0;
  std::vector<std::unique_ptr<Stream>> streams_;
};

struct LogBook {
  std::vector<Run> runs;
  std::vector<BadLine> bad;  // the first kListed
  std::int64_t bad_count = 0;
};

// The whole log at once, for a log already in memory.
LogBook ReadLog(std::string_view text);

// The page, piece by piece into `sink`: the head on construction, a section
// per run, and the skipped lines and the end with Finish.
class PageWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  PageWriter(Sink sink, std::string_view source);
  void Add(const Run& run);
  // `cut` says why the log was not read to its end; empty when it was.
  void Finish(const LogReader& reader, std::string_view cut = {});

 private:
  Sink sink_;
  int runs_ = 0;
  std::string section_;  // a run's section, its room kept for the next
};

// The run's verdict, from its figures and what its start and end lines say of
// the test (test=N, pass=PERCENT, interrupted=K/N).
stats::Verdict Judge(const Run& run);

// `source` names the log on the page.
std::string RenderReport(std::string_view log_text, std::string_view source);

// Text for HTML: & < > " ' as references, control characters as U+FFFD.
std::string Escape(std::string_view text);
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace report
