// The page: a section per run with its figures, a timeline and two histograms.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/report.h"
#include "stats/log_format.h"

namespace report {

namespace {

using stats::EventKind;
using stats::SendKind;

constexpr double kWidth = 960;  // of every picture, in SVG units
constexpr double kLeft = 90;    // room for the lane names
constexpr double kRight = 20;

constexpr std::string_view kStyle = R"(
body{font-family:sans-serif;margin:2em;color:#222;background:#fff;max-width:1000px}
h1{font-size:1.6em}h2{border-bottom:2px solid #246;padding-bottom:.2em;margin-top:2em}
.figures-grid{display:flex;gap:2em;align-items:flex-start;flex-wrap:wrap}
table.figures{border-collapse:collapse;margin:1em 0}
.legend span{display:inline-block;margin-right:1.2em;font-size:.85em}
.legend i{display:inline-block;width:.9em;height:.9em;margin-right:.3em;vertical-align:middle}
table.figures td,table.figures th{border:1px solid #bbb;padding:.25em .6em;text-align:left}
table.figures td.n{text-align:right;font-variant-numeric:tabular-nums}
.meta{color:#555}.bad{background:#fff4f0;border:1px solid #d99;padding:.5em 1em}
.agree{color:#262}.disagree{color:#a22}
svg{display:block;margin:.5em 0;font-size:12px}
svg text{fill:#333}
.first{fill:#2a6fdb}.retry{fill:#f08c00}.resend{fill:#e6c200}.unknown{fill:#888}
.ack{fill:#2b9348}.timeout{fill:#d62828}.shown{fill:#7b2cbf}.repeat{fill:#c77dff}
.badcheck{fill:#9d0208}.beacon{fill:#6c757d}.keyed{fill:#adb5bd}.line{fill:#2a6fdb}
.bar{fill:#2a6fdb}.bar.to{fill:#d62828}.axis{stroke:#999;stroke-width:1}
)";

constexpr std::string_view kLegend =
    "<p class=\"legend\">"
    "<span><i style=\"background:#adb5bd\"></i>keyed</span>"
    "<span><i style=\"background:#2a6fdb\"></i>first send</span>"
    "<span><i style=\"background:#f08c00\"></i>attempt 2-5</span>"
    "<span><i style=\"background:#e6c200\"></i>uncounted resend</span>"
    "<span><i style=\"background:#2b9348\"></i>acknowledged</span>"
    "<span><i style=\"background:#d62828\"></i>time-out</span>"
    "<span><i style=\"background:#7b2cbf\"></i>shown</span>"
    "<span><i style=\"background:#c77dff\"></i>repeat</span>"
    "<span><i style=\"background:#9d0208\"></i>bad check bytes</span>"
    "<span><i style=\"background:#6c757d\"></i>beacon</span></p>\n";

std::string Num(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

double Seconds(stats::Duration d) {
  return static_cast<double>(d.count()) / 1e9;
}

std::string Cell(const std::string& label, const std::string& value) {
  return "<tr><th>" + Escape(label) + "</th><td class=\"n\">" + Escape(value) + "</td></tr>\n";
}

std::string FiguresTable(const stats::RunStats& s) {
  auto n = [](long long v) { return std::to_string(v); };
  auto rtt = [&s](double p) {
    const auto v = stats::Percentile(s.rtts, p);
    return v ? stats::FormatDuration(*v) + " s" : std::string("-");
  };
  std::string t = "<div class=\"figures-grid\"><table class=\"figures\">\n";
  t += Cell("Messages typed", n(s.typed));
  t += Cell("Refused", n(s.refused));
  t += Cell("Sent (first sends)", n(s.first_sends));
  t += Cell("Sent again: attempts 2-5", n(s.retries));
  t += Cell("Sent again: uncounted resends", n(s.resends));
  for (std::size_t i = 0; i < s.acked_at.size(); ++i) {
    t += Cell("Acknowledged at attempt " + n(static_cast<long long>(i + 1)), n(s.acked_at[i]));
  }
  t += Cell("Acknowledged in all", n(s.acked()));
  t += Cell("Timed out", n(s.timed_out));
  t += Cell("Acknowledgements with nothing in flight", n(s.stray_acks));
  t += "</table><table class=\"figures\">\n";
  t += Cell("Round trip: min", rtt(0));
  t += Cell("Round trip: median", rtt(50));
  t += Cell("Round trip: 90th percentile", rtt(90));
  t += Cell("Round trip: max", rtt(100));
  t += Cell("Frames received and shown", n(s.shown));
  t += Cell("Repeats acknowledged, not shown", n(s.repeats));
  t += Cell("Frames with bad check bytes", n(s.bad_check));
  t += Cell("Bytes received", n(s.bytes_received));
  t += Cell("Bytes that were no frame", n(s.no_frame_bytes()));
  t += Cell("Lines sent (Unfiltered mode)", n(s.lines_sent));
  t += Cell("Beacons sent", n(s.beacons));
  t += Cell("Time keyed", stats::FormatDuration(s.keyed) + " s");
  t += Cell("Duty cycle", Num(s.duty_percent(), 1) + " %");
  t += Cell("Length of the run", stats::FormatDuration(s.length()) + " s");
  return t + "</table></div>\n";
}

struct Lane {
  const char* name;
  double y;
};
constexpr Lane kKeyedLane{"keyed", 30};
constexpr Lane kSentLane{"sent", 60};
constexpr Lane kAckLane{"ack", 90};
constexpr Lane kTimeOutLane{"time-out", 120};
constexpr Lane kReceivedLane{"received", 150};
constexpr Lane kBeaconLane{"beacon", 180};

std::string Timeline(const Run& run, int index) {
  const auto& s = run.stats;
  const double length = std::max(Seconds(s.length()), 1.0);
  const double start = Seconds(s.start);
  auto x = [&](stats::TimePoint t) {
    return kLeft + (Seconds(t) - start) / length * (kWidth - kLeft - kRight);
  };
  std::string svg = "<svg class=\"timeline\" id=\"timeline-" + std::to_string(index) +
                    "\" viewBox=\"0 0 960 230\" width=\"960\" height=\"230\" "
                    "xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"timeline\">\n";
  for (const Lane& lane :
       {kKeyedLane, kSentLane, kAckLane, kTimeOutLane, kReceivedLane, kBeaconLane}) {
    svg += "<text x=\"4\" y=\"" + Num(lane.y + 4, 0) + "\">" + lane.name + "</text>";
    svg += "<line class=\"axis\" x1=\"" + Num(kLeft, 0) + "\" x2=\"" + Num(kWidth - kRight, 0) +
           "\" y1=\"" + Num(lane.y, 0) + "\" y2=\"" + Num(lane.y, 0) + "\"/>\n";
  }
  // Ticks along the time axis, about ten of them at a round step.
  const double raw = length / 10;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * magnitude) {
      step = m * magnitude;
      break;
    }
  }
  for (double t = 0; t <= length + 1e-9; t += step) {
    const double px = kLeft + t / length * (kWidth - kLeft - kRight);
    svg += "<line class=\"axis\" x1=\"" + Num(px, 1) + "\" x2=\"" + Num(px, 1) +
           "\" y1=\"195\" y2=\"200\"/><text x=\"" + Num(px - 8, 1) + "\" y=\"214\">" +
           Num(t, step < 1 ? 1 : 0) + "</text>";
  }
  svg += "<text x=\"" + Num(kWidth - kRight - 60, 0) + "\" y=\"228\">seconds</text>\n";
  auto mark = [&](const Lane& lane, const char* cls, stats::TimePoint t, double w,
                  const std::string& title) {
    svg += "<rect class=\"" + std::string(cls) + "\" x=\"" + Num(x(t), 2) + "\" y=\"" +
           Num(lane.y - 8, 0) + "\" width=\"" + Num(std::max(w, 2.0), 2) +
           "\" height=\"16\"><title>" + Escape(title) + "</title></rect>\n";
  };
  for (std::size_t i = 0; i < run.events.size(); ++i) {
    const auto& e = run.events[i];
    const std::string at = Num(Seconds(e.time), 3) + " s: ";
    switch (e.kind) {
      case EventKind::kKeyed:
        mark(kKeyedLane, "keyed", e.time, x(e.time + e.duration) - x(e.time),
             at + "keyed " + Num(Seconds(e.duration), 3) + " s");
        break;
      case EventKind::kSent: {
        const char* cls = e.send == SendKind::kFirst    ? "first"
                          : e.send == SendKind::kRetry  ? "retry"
                          : e.send == SendKind::kResend ? "resend"
                                                        : "unknown";
        mark(kSentLane, cls, e.time, 3,
             at + cls + " send, sequence " + std::to_string(e.sequence) + ", attempt " +
                 std::to_string(e.attempt) + ": " + run.labels[i]);
        break;
      }
      case EventKind::kLineSent:
        mark(kSentLane, "line", e.time, 3,
             at + "line sent, " + std::to_string(e.length) + " bytes");
        break;
      case EventKind::kAck:
        mark(kAckLane, "ack", e.time, 3,
             at + "acknowledged at attempt " + std::to_string(e.attempt) +
                 (e.rtt ? ", round trip " + stats::FormatDuration(*e.rtt) + " s" : ", stray"));
        break;
      case EventKind::kTimeOut:
        mark(kTimeOutLane, "timeout", e.time, 4, at + "time-out");
        break;
      case EventKind::kShown:
      case EventKind::kRepeat:
      case EventKind::kBadCheck: {
        const char* cls = e.kind == EventKind::kShown    ? "shown"
                          : e.kind == EventKind::kRepeat ? "repeat"
                                                         : "badcheck";
        mark(kReceivedLane, cls, e.time, 3,
             at + cls + ", sequence " + std::to_string(e.sequence) + ", " +
                 std::to_string(e.length) + " characters");
        break;
      }
      case EventKind::kBeacon:
        mark(kBeaconLane, "beacon", e.time, 3, at + "beacon sent");
        break;
      default:
        break;
    }
  }
  return svg + "</svg>\n";
}

// Bars with their counts over labels.
std::string Histogram(const char* cls, const std::string& aria,
                      const std::vector<std::pair<std::string, int>>& bins,
                      const std::vector<bool>& red, const std::string& axis) {
  int most = 1;
  for (const auto& bin : bins) most = std::max(most, bin.second);
  const double slot =
      (kWidth - kLeft - kRight) / static_cast<double>(std::max<std::size_t>(bins.size(), 1));
  std::string svg = "<svg class=\"histogram " + std::string(cls) +
                    "\" viewBox=\"0 0 960 200\" width=\"960\" height=\"200\" "
                    "xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"" +
                    Escape(aria) + "\">\n";
  svg += "<line class=\"axis\" x1=\"" + Num(kLeft, 0) + "\" x2=\"" + Num(kWidth - kRight, 0) +
         "\" y1=\"160\" y2=\"160\"/>\n";
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const double h = 130.0 * bins[i].second / most;
    const double bx = kLeft + slot * static_cast<double>(i) + slot * 0.15;
    svg += "<rect class=\"bar" + std::string(i < red.size() && red[i] ? " to" : "") + "\" x=\"" +
           Num(bx, 1) + "\" y=\"" + Num(160 - h, 1) + "\" width=\"" + Num(slot * 0.7, 1) +
           "\" height=\"" + Num(h, 1) + "\"><title>" + Escape(bins[i].first) + ": " +
           std::to_string(bins[i].second) + "</title></rect>";
    svg += "<text x=\"" + Num(bx, 1) + "\" y=\"" + Num(155 - h, 1) + "\">" +
           std::to_string(bins[i].second) + "</text>";
    svg += "<text x=\"" + Num(bx, 1) + "\" y=\"176\">" + Escape(bins[i].first) + "</text>\n";
  }
  if (bins.empty()) svg += "<text x=\"" + Num(kLeft, 0) + "\" y=\"100\">none</text>";
  svg += "<text x=\"" + Num(kLeft, 0) + "\" y=\"194\">" + Escape(axis) + "</text>\n";
  return svg + "</svg>\n";
}

std::string AttemptsHistogram(const stats::RunStats& s) {
  std::vector<std::pair<std::string, int>> bins;
  for (std::size_t i = 0; i < s.acked_at.size(); ++i)
    bins.emplace_back(std::to_string(i + 1), s.acked_at[i]);
  bins.emplace_back("timed out", s.timed_out);
  return Histogram("attempts", "attempts per message", bins,
                   {false, false, false, false, false, true},
                   "attempt at which a message was acknowledged");
}

std::string RttHistogram(const stats::RunStats& s) {
  std::vector<std::pair<std::string, int>> bins;
  if (!s.rtts.empty()) {
    const auto [low, high] = std::minmax_element(s.rtts.begin(), s.rtts.end());
    const double lo = Seconds(*low);
    const double width = std::max((Seconds(*high) - lo) / 10, 0.001);
    const int count = std::min(10, static_cast<int>(std::floor((Seconds(*high) - lo) / width)) + 1);
    bins.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      bins[static_cast<std::size_t>(i)].first = Num(lo + width * i, 3) + "+";
    }
    for (auto d : s.rtts) {
      const int i = std::min(count - 1, static_cast<int>((Seconds(d) - lo) / width));
      ++bins[static_cast<std::size_t>(i)].second;
    }
  }
  return Histogram("rtt", "round-trip times", bins, {},
                   "seconds from the end of a send to its acknowledgement");
}

// What the run's own stats line says beside what its events give.
std::string Agreement(const Run& run) {
  if (run.stats_line.empty())
    return "<p class=\"meta\">The log has no stats line for this run (cut off?): the figures come "
           "from its events.</p>\n";
  const auto& s = run.stats;
  const std::pair<const char*, long long> figures[] = {
      {"typed", s.typed},         {"refused", s.refused}, {"first", s.first_sends},
      {"retries", s.retries},     {"resends", s.resends}, {"acked", s.acked()},
      {"timeouts", s.timed_out},  {"shown", s.shown},     {"repeats", s.repeats},
      {"badcheck", s.bad_check},  {"beacons", s.beacons}, {"lines", s.lines_sent},
      {"bytes", s.bytes_received}};
  std::string differ;
  for (const auto& [key, value] : figures) {
    const auto it = run.stats_line.find(key);
    if (it == run.stats_line.end() || it->second != std::to_string(value)) {
      differ += std::string(differ.empty() ? "" : ", ") + key + ": the run said " +
                (it == run.stats_line.end() ? std::string("nothing") : it->second) +
                ", the events give " + std::to_string(value);
    }
  }
  if (differ.empty())
    return "<p class=\"agree\">The run's own figures (its stats line) agree with its events.</p>\n";
  return "<p class=\"disagree\">The run's own figures differ from its events: " + Escape(differ) +
         ".</p>\n";
}

std::string Field(const Run& run, const char* key, const char* absent) {
  const auto it = run.start.find(key);
  return it == run.start.end() ? std::string(absent) : it->second;
}

std::string RunSection(const Run& run, int index) {
  const auto& s = run.stats;
  std::string out = "<section class=\"run\" id=\"run-" + std::to_string(index) + "\">\n";
  out += "<h2>Run " + std::to_string(index) + ": " + Escape(Field(run, "date", "date not logged")) +
         "</h2>\n";
  out += "<p class=\"meta\">" + Escape(Field(run, "port", "port not logged")) + " on " +
         Escape(Field(run, "device", "a device not logged")) + "; " +
         (s.filtered_at_end ? "Filtered" : "Unfiltered") + " mode at the end; " +
         stats::FormatDuration(s.length()) + " s from line " + std::to_string(run.first_line) +
         " (log format " + Escape(Field(run, "log", "unknown")) + ")</p>\n";
  out += FiguresTable(s);
  out += Agreement(run);
  out += "<h3>Timeline</h3>\n" + Timeline(run, index) + std::string(kLegend);
  out += "<h3>Attempts per message</h3>\n" + AttemptsHistogram(s);
  out += "<h3>Round-trip times</h3>\n" + RttHistogram(s);
  out += "<h3>Duty cycle</h3>\n<p>The radio was keyed " + stats::FormatDuration(s.keyed) +
         " s of " + stats::FormatDuration(s.length()) + " s: " + Num(s.duty_percent(), 1) +
         " %.</p>\n";
  const double duty = std::clamp(s.duty_percent(), 0.0, 100.0);
  out +=
      "<svg class=\"duty\" viewBox=\"0 0 960 24\" width=\"960\" height=\"24\" "
      "xmlns=\"http://www.w3.org/2000/svg\">"
      "<rect x=\"0\" y=\"2\" width=\"960\" height=\"20\" fill=\"#e9ecef\"/><rect class=\"keyed\" "
      "x=\"0\" y=\"2\" width=\"" +
      Num(9.6 * duty, 1) + "\" height=\"20\" fill=\"#495057\"/></svg>\n";
  if (!run.notes.empty()) {
    out += "<h3>Other events</h3>\n<ul>\n";
    for (const auto& [line, text] : run.notes) {
      out += "<li>line " + std::to_string(line) + ": " + Escape(text) + "</li>\n";
    }
    out += "</ul>\n";
  }
  return out + "</section>\n";
}

}  // namespace

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string RenderReport(std::string_view log_text, std::string_view source) {
  const LogBook book = ReadLog(log_text);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
      "'unsafe-inline'; img-src data:\">\n"
      "<title>LINKCHK link test: " +
      Escape(source) + "</title>\n<style>" + std::string(kStyle) +
      "</style>\n</head>\n<body>\n<h1>LINKCHK link test</h1>\n<p class=\"meta\">From the log " +
      Escape(source) + ": " + std::to_string(book.runs.size()) + " run" +
      (book.runs.size() == 1 ? "" : "s") + ".</p>\n";
  if (!book.bad.empty()) {
    out += "<section class=\"bad\" id=\"bad-lines\">\n<h2>Lines skipped</h2>\n<ul>\n";
    for (const auto& bad : book.bad) {
      out += "<li>line " + std::to_string(bad.number) + ": " + Escape(bad.reason) + "</li>\n";
    }
    out += "</ul>\n</section>\n";
  }
  for (std::size_t i = 0; i < book.runs.size(); ++i)
    out += RunSection(book.runs[i], static_cast<int>(i + 1));
  return out + "</body>\n</html>\n";
}

}  // namespace report
