// The study's page: plots of a sweep's figures, then its tables.

#include "report/study_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "report/report.h"
#include "stats/fixed_text.h"

namespace report {

namespace {

using stats::PointSummary;
using stats::StudyPoint;

// The svg tag in Plot repeats this width and height as literals; change them together, or the
// drawing no longer fits its view box.
constexpr double kWidth = 460;  // of each plot, in SVG units
constexpr double kHeight = 240;
// The left margin holds the tick labels. With all four margins taken off, the plotting area is 460
// - 60 - 16 = 384 wide and 240 - 44 - 44 = 152 high.
constexpr double kLeft = 60;
constexpr double kRight = 16;
// Title and unit stand in this margin, on the fixed baselines 14 and 30.
constexpr double kTop = 44;
// Room for two rows of text: the swept values at 240 - 44 + 16 = 212 and the axis name at 232.
constexpr double kBottom = 44;

// The class names are those written by Plot and the tables below. The curve needs its fill:none,
// since SVG otherwise fills the area under a path with black.
constexpr std::string_view kStyle = R"(
body{font-family:sans-serif;margin:2em;color:#222;background:#fff;max-width:1000px}
h1{font-size:1.6em}h2{border-bottom:2px solid #246;padding-bottom:.2em;margin-top:2em}
table.figures{border-collapse:collapse;margin:1em 0;font-size:.85em}
table.figures td,table.figures th{border:1px solid #bbb;padding:.25em .6em;text-align:left}
table.figures td.n{text-align:right;font-variant-numeric:tabular-nums}
.meta{color:#555}.bad{background:#fff4f0;border:1px solid #d99;padding:.5em 1em}
.plots{display:flex;flex-wrap:wrap;gap:1em}
svg{display:block;margin:.5em 0;font-size:12px}
svg text{fill:#333}.title{font-weight:bold}
.axis{stroke:#999;stroke-width:1}.grid{stroke:#e4e4e4;stroke-width:1}
.curve{fill:none;stroke:#2a6fdb;stroke-width:2}.dot{fill:#2a6fdb}
)";

std::string Num(double v, int decimals) {
  return stats::FixedText(v, decimals);
}

// "%g": 2, 0.5, 10
std::string Short(double v) {
  // "%g" keeps six significant digits and drops trailing zeros, so 1234567 would read 1.23457e+06.
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// A Duration counts nanoseconds: 1 500 000 000 becomes 1.5.
double Seconds(stats::Duration d) {
  return static_cast<double>(d.count()) / 1e9;
}

// A figure that does not exist shows "-", apart from one that is truly 0.
std::string OrDash(const std::optional<double>& v, int decimals) {
  return v ? Num(*v, decimals) : std::string("-");
}

std::optional<double> SecondsOf(const std::optional<stats::Duration>& d) {
  if (!d) return std::nullopt;
  return Seconds(*d);
}

// A figure of a point, as the plots and the channel table show it.
struct Figure {
  const char* title;
  const char* unit;
  // Used for the value in a dot's tooltip; the tick labels go through Short instead.
  int decimals;
  // Empty when the point has no such figure, for which Plot draws no dot.
  std::function<std::optional<double>(const PointSummary&)> of;
};

// Built on the first call and kept. The order here is the order of the plots on the page, and an
// entry added here gets its plot without further changes.
const std::vector<Figure>& Figures() {
  static const std::vector<Figure> figures = {
      {"Delivery", "% of messages queued", 1,
       [](const PointSummary& s) { return s.delivery_percent; }},
      {"Time-outs", "messages", 0,
       [](const PointSummary& s) -> std::optional<double> { return s.timed_out; }},
      {"Attempts per message", "mean, of those acknowledged", 2,
       [](const PointSummary& s) { return s.attempts_per_message; }},
      {"Round trip", "median, seconds", 3,
       [](const PointSummary& s) { return SecondsOf(s.rtt_median); }},
      {"Channel occupancy", "% of the time some carrier is up", 1,
       [](const PointSummary& s) -> std::optional<double> { return s.occupancy_percent; }},
      {"Collisions", "transmissions garbled by another's bytes", 0,
       [](const PointSummary& s) -> std::optional<double> { return s.collided; }},
  };
  return figures;
}

// A round step for about `ticks` ticks up to `high`.
double Step(double high, int ticks) {
  // The floor of 1e-9 keeps the logarithm finite when every value is 0.
  const double raw = std::max(high, 1e-9) / ticks;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  // The first of 1, 2, 5 and 10 times the magnitude that reaches the raw step wins. For a high of
  // 90 and 4 ticks, raw is 22.5 and the magnitude 10, so 20 is too small and the step is 50.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * magnitude) return m * magnitude;
  }
  // Reached only if rounding in log10 or pow leaves the raw step just above the last candidate.
  return 10 * magnitude;
}

// One figure against the swept value; the points evenly spaced, in the order swept.
std::string Plot(const Figure& figure, const stats::Study& study,
                 const std::vector<PointSummary>& sums) {
  const std::string axis = stats::SweptName(study.swept);
  // Starting from 0 puts the foot of the scale at zero; a point without the figure does not raise
  // it.
  double high = 0;
  for (const PointSummary& s : sums) high = std::max(high, figure.of(s).value_or(0));
  const double step = Step(high, 4);
  // The top is the next whole step at or above the highest value: 90 with a step of 50 gives 100.
  // It is at least one step, so that y() does not divide by zero when every value is 0.
  const double top = std::max(step, std::ceil(high / step) * step);
  const double plot_w = kWidth - kLeft - kRight;
  const double plot_h = kHeight - kTop - kBottom;
  const auto n = static_cast<double>(sums.size());
  // The position depends on the index, not on the swept value: five points stand at 60, 156, 252,
  // 348 and 444. A single point goes in the middle, which also avoids dividing by n - 1 = 0.
  auto x = [&](std::size_t i) {
    return kLeft + (n > 1 ? plot_w * static_cast<double>(i) / (n - 1) : plot_w / 2);
  };
  // SVG counts y downwards, so the value is turned over: 0 lands at 196 and the top of the scale
  // at 44.
  auto y = [&](double v) { return kTop + plot_h * (1 - v / top); };

  std::string svg =
      "<svg class=\"plot\" viewBox=\"0 0 460 240\" width=\"460\" height=\"240\" "
      "xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"" +
      Escape(std::string(figure.title) + " against " + axis) + "\">\n";
  svg += "<text class=\"title\" x=\"4\" y=\"14\">" + Escape(figure.title) +
         "</text><text x=\"4\" y=\"30\" class=\"meta\">" + Escape(figure.unit) + "</text>\n";
  // The half step of slack keeps the top grid line when repeated addition overshoots `top` by a
  // rounding error.
  for (double v = 0; v <= top + step / 2; v += step) {
    svg += "<line class=\"grid\" x1=\"" + Num(kLeft, 0) + "\" x2=\"" + Num(kWidth - kRight, 0) +
           "\" y1=\"" + Num(y(v), 1) + "\" y2=\"" + Num(y(v), 1) + "\"/><text x=\"" +
           Num(kLeft - 6, 0) + "\" y=\"" + Num(y(v) + 4, 1) + "\" text-anchor=\"end\">" + Short(v) +
           "</text>\n";
  }
  // Drawn after the grid, so that it covers the grid line at 0.
  svg += "<line class=\"axis\" x1=\"" + Num(kLeft, 0) + "\" x2=\"" + Num(kWidth - kRight, 0) +
         "\" y1=\"" + Num(y(0), 1) + "\" y2=\"" + Num(y(0), 1) + "\"/>\n";
  std::string path;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    // The label is written before the figure is looked at, so a point without a value still has
    // its place on the axis. Summaries and points share one index.
    const double value = stats::SweptValueOf(study.swept, study.points[i].setting);
    svg += "<text x=\"" + Num(x(i), 1) + "\" y=\"" + Num(kHeight - kBottom + 16, 0) +
           "\" text-anchor=\"middle\">" + Short(value) + "</text>\n";
    const auto v = figure.of(sums[i]);
    if (!v) continue;
    // The first point that has a value starts the path, whichever its index. A point without one
    // is passed over, and the line joins its neighbours directly.
    path += (path.empty() ? "M" : " L") + Num(x(i), 1) + " " + Num(y(*v), 1);
    svg += "<circle class=\"dot\" cx=\"" + Num(x(i), 1) + "\" cy=\"" + Num(y(*v), 1) +
           "\" r=\"4\"><title>" +
           Escape(axis + " " + Short(value) + ": " + Num(*v, figure.decimals)) +
           "</title></circle>\n";
  }
  // With a single value the path has no line to draw, and the dot alone shows it.
  if (!path.empty()) svg += "<path class=\"curve\" d=\"" + path + "\"/>\n";
  svg += "<text x=\"" + Num(kLeft + plot_w / 2, 0) + "\" y=\"" + Num(kHeight - 8, 0) +
         "\" text-anchor=\"middle\">" + Escape(axis) + "</text>\n";
  return svg + "</svg>\n";
}

std::string Th(const std::string& text) {
  return "<th>" + Escape(text) + "</th>";
}
std::string Td(const std::string& text) {
  return "<td class=\"n\">" + Escape(text) + "</td>";
}

// Headings and cells are two separate lists of 14 entries in the same order; a column has to be
// added to both.
std::string ChannelTable(const stats::Study& study, const std::vector<PointSummary>& sums) {
  std::string t = "<table class=\"figures\"><tr>";
  for (const char* h :
       {"stations", "loss %", "mean gap s", "queued", "acknowledged", "delivery %", "time-outs",
        "attempts per message", "round trip median s", "round trip 95th s", "occupancy %",
        "collided", "transmissions", "simulated s"}) {
    t += Th(h);
  }
  t += "</tr>\n";
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const StudyPoint& p = study.points[i];
    const PointSummary& s = sums[i];
    // A point that sends beacons shows that word in the gap column in place of a number of
    // seconds.
    t += "<tr>" + Td(std::to_string(p.setting.stations)) + Td(Short(p.setting.loss_percent)) +
         Td(p.setting.beacon ? "beacon" : Short(p.setting.gap_seconds)) +
         Td(std::to_string(s.queued)) + Td(std::to_string(s.acked)) +
         Td(OrDash(s.delivery_percent, 1)) + Td(std::to_string(s.timed_out)) +
         Td(OrDash(s.attempts_per_message, 2)) + Td(OrDash(SecondsOf(s.rtt_median), 3)) +
         Td(OrDash(SecondsOf(s.rtt_p95), 3)) + Td(Num(s.occupancy_percent, 1)) +
         Td(std::to_string(s.collided)) + Td(std::to_string(s.transmissions)) +
         Td(Num(Seconds(p.simulated), 3)) + "</tr>\n";
  }
  return t + "</table>\n";
}

// The five "at" headings rely on acked_at having five entries; another size would shift the cells
// after it against their headings.
std::string StationTable(const StudyPoint& point) {
  std::string t = "<table class=\"figures\"><tr>";
  for (const char* h :
       {"station", "queued", "acknowledged", "at 1", "at 2", "at 3", "at 4", "at 5", "time-outs",
        "resends", "round trip median s", "shown", "beacons", "keyed s"}) {
    t += Th(h);
  }
  t += "</tr>\n";
  for (const stats::StationFigures& station : point.stations) {
    const stats::RunStats& r = station.run;
    // Refused messages were typed but did not enter the queue: 20 typed with 3 refused count as 17
    // queued.
    t += "<tr><th>" + Escape(station.name) + "</th>" + Td(std::to_string(r.typed - r.refused)) +
         Td(std::to_string(r.acked()));
    for (int n : r.acked_at) t += Td(std::to_string(n));
    t += Td(std::to_string(r.timed_out)) + Td(std::to_string(r.resends)) +
         Td(OrDash(SecondsOf(stats::Percentile(r.rtts, 50)), 3)) + Td(std::to_string(r.shown)) +
         Td(std::to_string(r.beacons)) + Td(Num(Seconds(r.keyed), 3)) + "</tr>\n";
  }
  return t + "</table>\n";
}

}  // namespace

std::string RenderStudy(const stats::Study& study) {
  std::vector<PointSummary> sums;
  // One summary per point in the same order, since the plots and the channel table look up a point
  // and its summary by the same index.
  for (const StudyPoint& p : study.points) sums.push_back(stats::Summarize(p));
  std::string setting = stats::FormatStudyTable(study);
  // Only the first line of the text table is wanted, as the description of the study. Without a
  // line break, find gives npos and the whole text is kept.
  setting = setting.substr(0, setting.find('\n'));

  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>LINKCHK link study</title><style>" +
      std::string(kStyle) +
      "</style></head><body>\n<h1>LINKCHK link study</h1>\n<p class=\"meta\">" + Escape(setting) +
      ". Every station is the whole program on simulated time; the same command gives the same "
      "page.</p>\n";
  // Without a swept value there is no axis to plot against, and without points there is nothing to
  // draw; the tables below are written either way.
  if (study.swept != stats::SweptValue::kNone && !sums.empty()) {
    html +=
        "<h2>Against " + Escape(stats::SweptName(study.swept)) + "</h2>\n<div class=\"plots\">\n";
    for (const Figure& figure : Figures()) html += Plot(figure, study, sums);
    html += "</div>\n";
  }
  html += "<h2>The channel</h2>\n" + ChannelTable(study, sums);
  for (std::size_t i = 0; i < study.points.size(); ++i) {
    const StudyPoint& p = study.points[i];
    // Points are numbered from 1 in the order of the channel table's rows, which carry no number
    // of their own.
    html += "<h2>Point " + std::to_string(i + 1);
    if (study.swept != stats::SweptValue::kNone) {
      html += ": " + Escape(stats::SweptName(study.swept)) + " " +
              Escape(Short(stats::SweptValueOf(study.swept, p.setting)));
    }
    html += "</h2>\n<p class=\"meta\">Seed " + std::to_string(p.setting.seed) + ", " +
            Num(Seconds(p.simulated), 3) + " simulated seconds.</p>\n";
    // The warning stands before the station table so that its figures are read with it in mind.
    if (p.channel.dropped_events > 0) {
      html += "<p class=\"bad\">" + std::to_string(p.channel.dropped_events) +
              " air events were beyond what the simulated radios keep, and were not heard: "
              "these figures are not the radio's.</p>\n";
    }
    html += StationTable(p);
  }
  return html + "</body></html>\n";
}

}  // namespace report
