#pragma once
// The statistics' lines in the traffic log, and reading a log back.
//
// The log (platform/logged_port.h) has one line per keyed send ("tx"), per read
// ("rx") and per event; this format's version is the "log=" field of the start
// line. The events that carry the figures:
//
//   0.000 event start log=3 date=2026-12-23T14:05:11+01:00 version=0.1.0 port=COM1 ...
//         site=Hill%20top device=simulated KM-450 ...    (run_conditions.h: the fields)
//   1.234 event queued seq=1 length=55
//   2.086 event sent seq=1 attempt=1 first         (also retry, resend, unknown)
//   2.398 event ack attempt=1 rtt=0.312            (or "stray" for one that answers nothing)
//   3.001 event shown seq=7 length=55              (also repeat, bad-check)
//   4.000 event line sent length=12                (Unfiltered mode)
//   5.000 event beacon sent
//   9.000 event time-out | message refused | mode filtered | mode unfiltered | beacon on | beacon
//   off
//  99.000 stats typed=50 refused=0 ... keyed=31.234 duty=31.6 length=99.000
//  99.000 event end date=2026-12-23T14:06:50+01:00   (and "interrupted=3/20" when cut short)
//
// Field values are escaped: bytes below 0x21 or above 0x7E and '%' as %XX; the
// device, last, holds the rest of the line. Version 2 had no fields but date,
// port and device; version 1 no fields at all. Both are still read.
// Reading never trusts the text: any line that does not have exactly this
// shape is reported as bad, with the reason, and skipped.

#include <optional>
#include <string>
#include <string_view>

#include "stats/line_fields.h"
#include "stats/run_conditions.h"
#include "stats/run_stats.h"

namespace stats {

inline constexpr int kLogVersion = 3;

// The text after "SECONDS event " for a record a Recorder has seen, or nullopt
// for kinds that have lines of their own (kKeyed, kBytes, kStart, kEnd).
std::optional<std::string> FormatRecordText(const LogRecord& record);

// The figures after "SECONDS stats ": "typed=50 refused=0 ...".
std::string FormatStatsLine(const RunStats& stats);

// The start event's text: "start log=3 date=... port=COM1 ... device=...".
std::string FormatStartText(const RunConditions& conditions);

// The end event's text: "end date=...", with "interrupted=K/N" when a test
// ended before its last message. An empty date is left out.
std::string FormatEndText(std::string_view date, std::optional<std::pair<int, int>> interrupted);

// A field value for a log line, and back: bytes below 0x21 or above 0x7E and
// '%' as %XX. Unescaping keeps a '%' that is not followed by two hex digits.
std::string EscapeField(std::string_view text);
std::string UnescapeField(std::string_view text);

struct ParsedLine {
  enum class Type {
    kEvent,  // `record` holds it (tx lines are kKeyed, rx lines kBytes); `text` the bytes;
             // an end line's fields (date, interrupted) in `fields`
    kStart,  // `record` is kStart; `fields` has log and the conditions, unescaped
    kStats,  // `fields` holds the figures
    kOther,  // an event line with no figure in it ("error ..."): `text`
    kBad,    // `why` says what is wrong
  };
  Type type = Type::kBad;
  LogRecord record;
  std::string text;
  const char* why = "";  // kBad: a text of the program's own, never of the line
  LineFields fields;
};

// One line, without its line end.
ParsedLine ParseLogLine(std::string_view line);

// The time of an event line, "12.345" (seconds, three decimals), or nullopt.
std::optional<TimePoint> ParseSeconds(std::string_view text);

}  // namespace stats
