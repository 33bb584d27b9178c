// The page: for each run its conditions, verdict, figures, messages and
// pictures; the lines skipped and a glossary at the end.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "report/agreement.h"
#include "report/page_text.h"
#include "report/pictures.h"
#include "report/report.h"
#include "stats/fixed_text.h"
#include "stats/log_format.h"
#include "stats/run_json.h"
#include "stats/verdict.h"

namespace report {

namespace {

// Rows of the message table; a longer run's messages are all in --csv.
constexpr std::size_t kMessageRows = 10'000;

// "4 999 900": a count an operator reads at a glance.
std::string Grouped(std::int64_t n) {
  // A negative number keeps its minus sign as the first character of `digits`, so the positions
  // below count it.
  std::string digits = std::to_string(n);
  // The walk goes from the right, so an inserted space does not shift the positions still to come:
  // 4999900 has 7 digits, at = 4 gives "4999 900", at = 1 gives "4 999 900", and -2 ends it. The
  // bound of 1 for a negative number keeps "-123" from becoming "- 123". The index is signed
  // because it goes below zero for short numbers.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > (n < 0 ? 1 : 0); at -= 3)
    digits.insert(static_cast<std::size_t>(at), 1, ' ');
  return digits;
}

// "45.1 %", rounded as the run's own table and stats line round it.
std::string Duty(const stats::RunStats& s) {
  return stats::FixedText(s.duty_percent(), 1) + " %";
}

// "<li>line N: TEXT</li>", for the other events of a run and the lines skipped.
void AppendNumberedLine(std::string& out, std::int64_t number, std::string_view text) {
  out += "<li>line ";
  out += std::to_string(number);
  out += ": ";
  AppendEscaped(out, text);
  out += "</li>\n";
}

// Label and value are both escaped here, so callers pass plain text; markup passed in would show
// up as text on the page.
void AppendCell(std::string& out, std::string_view label, std::string_view value) {
  out += "<tr><th>";
  AppendEscaped(out, label);
  out += "</th><td class=\"n\">";
  AppendEscaped(out, value);
  out += "</td></tr>\n";
}

std::string Seconds(stats::Duration d) {
  return stats::FormatDuration(d) + " s";
}

// Two tables side by side in one grid, appended straight to the caller's string. The values come
// from the run's events, not from its stats line; AgreementText compares the two.
void AppendFiguresTable(std::string& t, const stats::RunStats& s) {
  auto n = [](long long v) { return std::to_string(v); };
  // A percentile without a value is shown as "-", so that a run with no round trip is not mistaken
  // for one of 0 s. The shortest and longest times are read as percentiles 0 and 100.
  auto rtt = [&s](double p) {
    const auto v = stats::Percentile(s.rtts, p);
    return v ? Seconds(*v) : std::string("-");
  };
  t += "<div class=\"figures-grid\"><table class=\"figures\">\n";
  AppendCell(t, "Messages typed", n(s.typed));
  AppendCell(t, "Refused (the queue was full)", n(s.refused));
  AppendCell(t, "First sends", n(s.first_sends));
  AppendCell(t, "Sent again: attempts 2 to 5", n(s.retries));
  AppendCell(t, "Sent again early (not counted as attempts)", n(s.resends));
  // The index is one less than the attempt: acked_at[0] holds the messages acknowledged at attempt
  // 1.
  for (std::size_t i = 0; i < s.acked_at.size(); ++i) {
    AppendCell(t, "Acknowledged at attempt " + n(static_cast<long long>(i + 1)), n(s.acked_at[i]));
  }
  AppendCell(t, "Acknowledged in all", n(s.acked()));
  AppendCell(t, "Timed out", n(s.timed_out));
  AppendCell(t, "Stray acknowledgements", n(s.stray_acks));
  t += "</table><table class=\"figures\">\n";
  AppendCell(t, "Round trip: shortest", rtt(0));
  AppendCell(t, "Round trip: median", rtt(50));
  AppendCell(t, "Round trip: 9 in 10 within", rtt(90));
  AppendCell(t, "Round trip: longest", rtt(100));
  AppendCell(t, "Messages received and shown", n(s.shown));
  AppendCell(t, "Repeats (acknowledged, not shown again)", n(s.repeats));
  AppendCell(t, "Damaged frames", n(s.bad_check));
  AppendCell(t, "Bytes received", n(s.bytes_received));
  AppendCell(t, "Bytes that were no frame", n(s.no_frame_bytes()));
  AppendCell(t, "Lines sent (Unfiltered mode)", n(s.lines_sent));
  AppendCell(t, "Beacons sent", n(s.beacons));
  AppendCell(t, "Radio keyed", Seconds(s.keyed));
  AppendCell(t, "Duty cycle", Duty(s));
  AppendCell(t, "Length of the run", Seconds(s.length()));
  t += "</table></div>\n";
}

// The stats line's keys in the figures table's words.
std::string FigureName(const std::string& key) {
  // The keys are spelled as Compare reports them in a difference. A key that is not listed still
  // reaches the page, under its bare name.
  static const std::pair<const char*, const char*> kNames[] = {
      {"typed", "messages typed"},
      {"refused", "refused"},
      {"first", "first sends"},
      {"retries", "attempts 2 to 5"},
      {"resends", "sent again early"},
      {"acked", "acknowledged in all"},
      {"ack1", "acknowledged at attempt 1"},
      {"ack2", "acknowledged at attempt 2"},
      {"ack3", "acknowledged at attempt 3"},
      {"ack4", "acknowledged at attempt 4"},
      {"ack5", "acknowledged at attempt 5"},
      {"stray", "stray acknowledgements"},
      {"timeouts", "timed out"},
      {"rtt_min", "shortest round trip"},
      {"rtt_median", "median round trip"},
      {"rtt_p90", "round trip 9 in 10 within"},
      {"rtt_max", "longest round trip"},
      {"shown", "messages shown"},
      {"repeats", "repeats"},
      {"badcheck", "damaged frames"},
      {"bytes", "bytes received"},
      {"noframe", "bytes that were no frame"},
      {"beacons", "beacons sent"},
      {"lines", "lines sent"},
      {"keyed", "radio keyed"},
      {"duty", "duty cycle"},
      {"length", "length of the run"},
  };
  // `key` is a std::string, so this compares characters and not pointers. "rtt_p90" gives "round
  // trip 9 in 10 within (rtt_p90)", the key kept so that the figure can be found in the log.
  for (const auto& [k, name] : kNames)
    if (key == k) return std::string(name) + " (" + key + ")";
  return key;
}

// Returns finished markup, which the caller appends without escaping. A run without a stats line
// gets one remark; otherwise the text says agree or differ, and may then name the figures that
// could not be compared.
std::string AgreementText(const Run& run) {
  if (run.stats_line.empty())
    return "<p class=\"meta\">The log has no figures of the run's own for this run (cut off?): "
           "the figures come from its events.</p>\n";
  // The number of sends goes along because the tolerance for keyed time depends on it.
  const Agreement a = Compare(run.stats, run.sends, run.stats_line);
  std::string out;
  if (a.differ.empty()) {
    out = "<p class=\"agree\">The run's own figures (its stats line) agree with its events: " +
          std::to_string(a.compared) + " figures compared.</p>\n";
  } else {
    out = "<div class=\"disagree\"><p>The run's own figures differ from its events in " +
          std::to_string(a.differ.size()) + " of " + std::to_string(a.compared) +
          " figures:</p>\n<ul>\n";
    // Each difference shows both sides, the logged value first; the "by" part is left out when the
    // comparison gives no amount.
    for (const auto& d : a.differ) {
      out += "<li>" + Escape(FigureName(d.figure)) + ": the run said " + Escape(d.logged) +
             ", its events give " + Escape(d.events) + (d.by.empty() ? "" : ", by " + d.by) +
             "</li>\n";
    }
    out += "</ul></div>\n";
  }
  // 27 is also the number of keys in FigureName's table. With that many or more missing, the list
  // of names is not written.
  if (!a.missing.empty() && a.missing.size() < 27) {
    std::string names;
    for (const auto& m : a.missing) names += (names.empty() ? "" : ", ") + m;
    out += "<p class=\"meta\">Not in this log's stats line: " + Escape(names) + ".</p>\n";
  }
  return out;
}

// An absent field and an empty one both come back as "". Callers that must tell them apart ask
// contains() first.
std::string Field(const stats::LineFields& fields, std::string_view key) {
  const auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

// The whole text must be a number: "95" and "99.5" are read, while "95%", " 95", an empty text and
// an absent field give no value. Half-read numbers are refused so that a damaged field is not
// taken for a setting.
std::optional<double> NumberField(const stats::LineFields& fields, std::string_view key) {
  const auto it = fields.find(key);
  const std::string_view text = it == fields.end() ? std::string_view() : it->second;
  double value = 0;
  // from_chars stops at the first character it cannot use and reports no error for what follows,
  // hence the comparison of `end` with the end of the text.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "2026-12-24T23:05:11+00:00" as "2026-12-24 23:05:11 +00:00".
std::string DateText(const std::string& iso) {
  // The first 19 characters are the date, the T and the time. A shorter text, or one without the T
  // in its place, is shown as logged; the check also keeps the substr calls below in range.
  if (iso.size() < 19 || iso[10] != 'T') return iso;
  return iso.substr(0, 10) + " " + iso.substr(11, 8) +
         (iso.size() > 19 ? " " + iso.substr(19) : std::string());
}

std::string ConditionsTable(const Run& run) {
  const auto& f = run.start;
  std::string t;
  t.reserve(2048);  // the table whole, as a rule
  t += "<table class=\"conditions\">\n";
  // A row with an empty value is dropped, so most fields can be passed without asking whether the
  // log has them. Text built around a field, such as "N messages", is not empty without it, and
  // needs its own contains() test.
  auto row = [&t](std::string_view label, std::string_view value) {
    if (value.empty()) return;
    t += "<tr><th>";
    AppendEscaped(t, label);
    t += "</th><td>";
    AppendEscaped(t, value);
    t += "</td></tr>\n";
  };
  // The tag before the log's lines takes precedence over the station field of the start line.
  row("Station", run.station.empty() ? Field(f, "station") : run.station);
  row("Site", Field(f, "site"));
  row("Note", Field(f, "note"));
  // A missing date is stated, not dropped, so that the reader knows the log lacks it.
  row("Started", f.contains("date") ? DateText(Field(f, "date")) : "not in the log");
  // There are three cases: an end line with a date, an end line without one, and no end line,
  // where the log cannot tell a run cut off from one still going.
  row("Ended",
      run.end.contains("date")
          ? DateText(Field(run.end, "date"))
          : (run.ended ? "not in the log" : "no end in the log: cut off or still running"));
  row("Port", Field(f, "port"));
  row("Device", Field(f, "device"));
  // The loss, bit error and seed settings are shown only together with a peer; without one they
  // get no row.
  if (f.contains("peer")) {
    std::string sim = "answers with " + Field(f, "peer");
    if (f.contains("loss")) sim += ", " + Field(f, "loss") + " % of sends lost";
    if (f.contains("bit-errors")) sim += ", " + Field(f, "bit-errors") + " bit errors a million";
    if (f.contains("seed")) sim += ", seed " + Field(f, "seed");
    row("Simulated far end", sim);
  }
  // The two known words are spelled out. Another word is shown as logged, and an absent field
  // leaves no row.
  const std::string answer = Field(f, "answer");
  row("Left answering", answer == "ack"    ? "acknowledges every good frame"
                        : answer == "echo" ? "acknowledges every good frame and sends its text back"
                                           : answer);
  const std::string mode = Field(f, "mode");
  row("Mode at the start", mode == "filtered"     ? "Filtered"
                           : mode == "unfiltered" ? "Unfiltered"
                                                  : mode);
  // The parts are added as far as they are logged: test=50, test-length=20 and gap=2 give "50
  // messages of 20 characters, 2 s apart".
  if (f.contains("test")) {
    std::string test = Field(f, "test") + " messages";
    if (f.contains("test-length")) test += " of " + Field(f, "test-length") + " characters";
    if (f.contains("gap")) test += ", " + Field(f, "gap") + " s apart";
    row("Test", test);
  }
  if (f.contains("pass")) row("Passes at", Field(f, "pass") + " % acknowledged");
  row("Program", f.contains("version") ? "LINKCHK " + Field(f, "version") : "");
  row("Log format", Field(f, "log"));
  return t + "</table>\n";
}

std::string VerdictBox(const Run& run) {
  const auto v = Judge(run);
  // A run that was no test and expected no message has nothing to judge, so its box gets neither
  // the pass nor the fail class.
  if (!v.test && v.expected == 0) {
    return "<div class=\"verdict\"><p>No message was queued in this run.</p></div>\n";
  }
  // The result has three states: passed, failed, or empty when no pass or fail was decided.
  const auto passed = v.passed();
  std::string cls = passed ? (*passed ? " pass" : " fail") : "";
  // A test without a decided result still gets a colour, taken from the exit status the verdict
  // maps to, but not the word PASS or FAIL. A run that was no test stays neutral.
  if (!passed && v.test) cls = v.ExitStatus() == stats::kExitAllAcknowledged ? " pass" : " fail";
  std::string out = "<div class=\"verdict" + cls + "\"><p>";
  if (passed)
    out += std::string("<span class=\"result\">") + (*passed ? "PASS" : "FAIL") + "</span>";
  out += Escape(v.Line()) + "</p>\n";
  if (v.pass) {
    out += "<p class=\"meta\">The test passes when at least " + stats::FormatPercent(*v.pass) +
           " % of its messages are acknowledged.</p>\n";
  }
  if (v.interrupted)
    out += "<p>The run was ended early: " + Escape(v.InterruptedText()) + ".</p>\n";
  return out + "</div>\n";
}

std::string MessageTable(const stats::RunStats& s) {
  if (s.messages.empty()) return "<p class=\"meta\">No message was queued.</p>\n";
  std::string t =
      "<table class=\"messages\">\n<thead><tr><th>Message</th><th>Queued at</th><th>Attempts</th>"
      "<th>Outcome</th><th>Round trip</th></tr></thead>\n<tbody>\n";
  // The cap limits the size of the page, not the figures: those are computed from the run's full
  // statistics.
  const std::size_t rows = std::min(s.messages.size(), kMessageRows);
  for (std::size_t i = 0; i < rows; ++i) {
    const auto& m = s.messages[i];
    const std::string outcome = stats::OutcomeWord(m.outcome);
    // The outcome's word is also the cell's class. A space would split it into two classes, so
    // spaces become hyphens, and the style sheet has to use the hyphenated form.
    std::string cls = outcome;
    std::replace(cls.begin(), cls.end(), ' ', '-');
    std::string attempts = std::to_string(m.attempts);
    // Early repeats are sends but not attempts, so the two counts can differ: 2 attempts and 3
    // sends give "2 (3 sends)". Equal counts show the attempts alone.
    if (m.sends > m.attempts) attempts += " (" + std::to_string(m.sends) + " sends)";
    // The time is counted from the start of the run, not taken from the clock. A message without a
    // round trip shows "-".
    t += "<tr><td class=\"n\">" + std::to_string(m.number) + "</td><td class=\"n\">" +
         Seconds(m.queued - s.start) + "</td><td class=\"n\">" + attempts + "</td><td class=\"" +
         cls + "\">" + outcome + "</td><td class=\"n\">" + (m.rtt ? Seconds(*m.rtt) : "-") +
         "</td></tr>\n";
  }
  t += "</tbody></table>\n";
  // With 12 000 messages the table holds 10 000 rows and this line says "and 2000 more".
  if (s.messages.size() > rows) {
    t += "<p class=\"meta\">and " + std::to_string(s.messages.size() - rows) +
         " more messages: linkchk report LOG --csv lists every one.</p>\n";
  }
  return t;
}

// `index` counts from 1 in the order the runs are handed over. It makes the section's id unique on
// the page and is passed to the timeline as well.
void AppendRunSection(std::string& out, const Run& run, int index) {
  const auto& s = run.stats;
  out += "<section class=\"run\" id=\"run-" + std::to_string(index) + "\">\n";
  // The heading is put together as plain text and escaped once as a whole, since station and date
  // come from the log. Escaping the parts too would show references such as "&amp;" to the reader.
  std::string heading = "Run " + std::to_string(index);
  if (!run.station.empty()) heading += ", station " + run.station;
  if (run.start.contains("date")) {
    // Only a run with neither date nor station says "date not logged"; a station's name is enough
    // to tell the run apart.
    heading += ": " + DateText(Field(run.start, "date"));
  } else if (run.station.empty()) {
    heading += ": date not logged";
  }
  out += "<h2>" + Escape(heading) + "</h2>\n";
  out += VerdictBox(run);
  out += "<h3>Conditions</h3>\n";
  out += ConditionsTable(run);
  out += "<p class=\"meta\">" + Seconds(s.length()) + " from line " +
         std::to_string(run.first_line) + " of the log; " +
         (s.filtered_at_end ? "Filtered" : "Unfiltered") + " mode at the end.</p>\n";
  // Each piece appended as it is made, not joined into temporaries first.
  out += "<h3>Figures</h3>\n";
  AppendFiguresTable(out, s);
  out += AgreementText(run);
  out += "<h3>Round trip of each message</h3>\n";
  AppendRoundTripPlotSvg(out, s);
  out += "<h3>Timeline</h3>\n";
  AppendTimelineSvg(out, run, index);
  out += kLegend;
  out += "<h3>Attempts per message</h3>\n";
  AppendAttemptsHistogramSvg(out, s);
  out += "<h3>Round-trip times</h3>\n";
  AppendRoundTripHistogramSvg(out, s);
  out += "<h3>Duty cycle</h3>\n<p>The radio was keyed " + Seconds(s.keyed) + " of " +
         Seconds(s.length()) + ": " + Duty(s) + ".</p>\n";
  AppendDutySvg(out, s.duty_percent());
  out += "<h3>Messages</h3>\n";
  out += MessageTable(s);
  if (!run.notes.empty()) {
    out += "<h3>Other events</h3>\n<ul>\n";
    for (const auto& [line, text] : run.notes) {
      AppendNumberedLine(out, line, text);
    }
    out += "</ul>\n";
    // The reader keeps the first 100 notes but counts every one: with 130 events the list is
    // followed by "and 30 more".
    if (run.notes_count > static_cast<std::int64_t>(run.notes.size())) {
      out += "<p class=\"meta\">and " +
             std::to_string(run.notes_count - static_cast<std::int64_t>(run.notes.size())) +
             " more.</p>\n";
    }
  }
  out += "</section>\n";
}

}  // namespace

namespace {

// What each byte becomes on the page; empty for a byte that stays itself. A
// table, not a test of each byte: the page escapes every text of the log.
constexpr std::array<std::string_view, 256> kReferences = [] {
  std::array<std::string_view, 256> table{};
  // Tab, carriage return and line feed fall in this range too, so a text from the log stays on one
  // line. The three bytes are U+FFFD in UTF-8. Bytes from 0x80 up have no entry and pass
  // unchanged, which keeps multi-byte characters whole.
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = "\xEF\xBF\xBD";
  table[0x7f] = "\xEF\xBF\xBD";
  // The output is not scanned again, so the order of these entries does not matter; a logged
  // "&lt;" becomes "&amp;lt;" and reads as it was logged.
  table['&'] = "&amp;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  // With both quotes replaced, escaped text can also stand inside a quoted attribute, as the
  // study's plots use it.
  table['"'] = "&quot;";
  table['\''] = "&#39;";
  return table;
}();

}  // namespace

// `plain` marks the first byte not yet copied. For "a<b" the loop appends "a" and "&lt;" and sets
// it to 2, and the last append adds "b".
void AppendEscaped(std::string& out, std::string_view text) {
  // Runs of plain characters are copied whole.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A plain char may be signed; without the cast, a byte from 0x80 up could become an index far
    // outside the table.
    const std::string_view reference = kReferences[static_cast<unsigned char>(text[i])];
    if (reference.empty()) continue;
    out.append(text.data() + plain, i - plain);
    out += reference;
    plain = i + 1;
  }
  // The tail after the last replaced byte, or the whole text when nothing was replaced.
  out.append(text.data() + plain, text.size() - plain);
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

// Constructing the writer already sends output, so the sink must be ready to take text before the
// first run is known.
PageWriter::PageWriter(Sink sink, std::string_view source) : sink_(std::move(sink)) {
  // Room for a run's section with its pictures at once, rather than grown to it.
  section_.reserve(1 << 15);
  // The content policy lets the browser use inline styles and data: images and nothing else. A
  // script, or a style sheet or font from elsewhere, added to the page would be blocked until this
  // line allows it.
  sink_(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
      "'unsafe-inline'; img-src data:\">\n"
      "<title>LINKCHK link test: " +
      Escape(source) + "</title>\n<style>" + std::string(kStyle) +
      "</style>\n</head>\n<body>\n<h1>LINKCHK link test</h1>\n<p class=\"meta\">From the log " +
      Escape(source) + ".</p>\n");
}

void PageWriter::Add(const Run& run) {
  // The count goes up before the test, so runs past the limit are still counted for Finish: run
  // 1000 is shown, run 1001 only adds to the total.
  if (++runs_ > kRunsShown) return;
  section_.clear();
  AppendRunSection(section_, run, runs_);
  sink_(section_);
}

// Call it once, after the reader's own Finish: that call hands over the runs still open and
// settles the line counts printed here. The text closes the body and the document, so no run may
// be added afterwards.
void PageWriter::Finish(const LogReader& reader, std::string_view cut) {
  std::string out;
  out.reserve(kGlossary.size() + 8192);
  if (runs_ == 0) out += "<p>The log holds no run.</p>\n";
  if (runs_ > kRunsShown) {
    out += "<p class=\"bad\" id=\"more-runs\">The log holds " + Grouped(runs_) +
           " runs: the first " + std::to_string(kRunsShown) +
           " are shown; linkchk report LOG --json gives them all.</p>\n";
  }
  if (!cut.empty()) out += "<p class=\"bad\" id=\"cut\">" + Escape(cut) + "</p>\n";
  if (reader.bad_count() > 0) {
    out += "<section class=\"bad\" id=\"bad-lines\">\n<h2>Lines skipped</h2>\n<p>" +
           Grouped(reader.bad_count()) + " of " + Grouped(reader.lines()) +
           " lines are not in the log's format and were skipped.</p>\n<ul>\n";
    for (const auto& bad : reader.bad()) {
      AppendNumberedLine(out, bad.number, bad.reason);
    }
    out += "</ul>\n";
    // The list holds the first 100 bad lines and the count has them all: 250 skipped lines end
    // with "and 150 more".
    const auto more = reader.bad_count() - static_cast<std::int64_t>(reader.bad().size());
    if (more > 0) out += "<p>and " + Grouped(more) + " more.</p>\n";
    out += "</section>\n";
  }
  out += std::string(kGlossary);
  out += "<p class=\"meta\">" + Grouped(runs_) + " run" + (runs_ == 1 ? "" : "s") + " from " +
         Grouped(reader.lines()) + " lines.</p>\n</body>\n</html>\n";
  sink_(out);
}

stats::Verdict Judge(const Run& run) {
  const auto test = NumberField(run.start, "test");
  // The range is checked before the conversion to int, which would be undefined for a value int
  // cannot hold. NaN fails both comparisons, 0.5 is too small, and 10.7 is cut to 10. A number out
  // of range is treated as if the run were no test.
  const bool counted = test && *test >= 1 && *test <= 1e6;
  // For an interruption the presence of the field is enough; its value is not read here.
  return stats::Judge(run.stats,
                      counted ? std::optional<int>(static_cast<int>(*test)) : std::nullopt,
                      NumberField(run.start, "pass"), run.end.contains("interrupted"));
}

// The order matters: the writer exists before the reader whose callback uses it, and the reader is
// finished before the writer, so that the last open run gets its section ahead of the page's end.
std::string RenderReport(std::string_view log_text, std::string_view source) {
  std::string page;
  page.reserve(1 << 16);
  auto sink = [&page](std::string_view piece) { page += piece; };
  PageWriter writer(sink, source);
  LogReader reader([&writer](Run&& run) { writer.Add(run); });
  reader.Feed(log_text);
  reader.Finish();
  writer.Finish(reader);
  return page;
}

}  // namespace report
