#pragma once
// One run as a JSON document for scripts: its conditions (the log's start
// line), how it ended, its figures, every message and the verdict. The same
// function serves a live run (`--json FILE`) and a run read back from its log
// (`linkchk report LOG --json`), so the two agree by construction.
//
//   {"log_format": 3, "conditions": {...}, "end": {...}, "figures": {...},
//    "messages": [{"number": 1, ...}], "verdict": {...}}
//
// Times are seconds; a field the log had no value for is left out.

#include <nlohmann/json.hpp>
#include <string>

#include "stats/line_fields.h"
#include "stats/run_stats.h"
#include "stats/verdict.h"

namespace stats {

// `start`: the start line's fields (log, date, version, ...); `end`: the end
// line's (date, interrupted).
nlohmann::json RunJson(const LineFields& start, const LineFields& end, const RunStats& stats,
                       const Verdict& verdict);

// One element of the document's "messages", for a writer that streams them.
nlohmann::json MessageJson(const MessageRecord& message);

// One row per message, after a header row:
// number,sequence,queued_s,length,attempts,sends,outcome,rtt_s,ended_s
std::string MessagesCsv(const RunStats& stats);

// "acknowledged", "timed out", "cleared", "pending".
const char* OutcomeWord(MessageOutcome outcome);

}  // namespace stats
