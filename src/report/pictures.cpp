/*
 * Draws a run's pictures by appending SVG markup to a string the caller owns; the functions that
 * return a string only wrap the appending ones. The pictures share a width of 960 units, and all
 * but the duty bar plot between a left and a right margin, with y growing downwards. Each drawing
 * first finds the range of its data, widens it where it could be zero, and then maps values to
 * coordinates. Coordinates go through AppendNum, and labels and titles through AppendEscaped, so
 * that text from a log cannot break the markup.
 */
#include "report/pictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "stats/log_format.h"

namespace report {

namespace {

// AppendSvgOpen writes this width as text in the viewBox, and AppendDutySvg has it as 960 and 9.6,
// so all of them change together.
constexpr double kWidth = 960;  // of every picture, in SVG units
constexpr double kLeft = 90;    // room for the lane names and the axis
constexpr double kRight = 20;
// 850 units, which is also the number of columns the round-trip plot has to draw in.
constexpr double kPlotWidth = kWidth - kLeft - kRight;

double Seconds(stats::Duration d) {
  return static_cast<double>(d.count()) / 1e9;
}

// The cast drops the part below a millisecond: 1.2349 s gives 1234, not 1235.
long long Millis(stats::Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The picture scales with the page; its viewBox keeps the proportions.
void AppendSvgOpen(std::string& out, std::string_view cls, double height, std::string_view label,
                   std::string_view id = {}) {
  out += "<svg class=\"";
  out += cls;
  out += '"';
  if (!id.empty()) {
    out += " id=\"";
    out += id;
    out += '"';
  }
  out += " viewBox=\"0 0 960 ";
  AppendNum(out, height, 0);
  out += "\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"";
  AppendEscaped(out, label);
  out += "\">\n";
}

// Text and lines are the most of a picture's elements: each is written
// straight into the picture, with no string of its own.
void AppendText(std::string& out, double x, double y, std::string_view text,
                const char* anchor = "start") {
  out += "<text x=\"";
  AppendNum(out, x, 1);
  out += "\" y=\"";
  AppendNum(out, y, 1);
  out += "\" text-anchor=\"";
  out += anchor;
  out += "\">";
  AppendEscaped(out, text);
  out += "</text>";
}

void AppendLine(std::string& out, double x1, double y1, double x2, double y2,
                const char* cls = "axis") {
  out += "<line class=\"";
  out += cls;
  out += "\" x1=\"";
  AppendNum(out, x1, 1);
  out += "\" y1=\"";
  AppendNum(out, y1, 1);
  out += "\" x2=\"";
  AppendNum(out, x2, 1);
  out += "\" y2=\"";
  AppendNum(out, y2, 1);
  out += "\"/>";
}

// About `count` round steps (1, 2 or 5 times a power of ten) over `span`.
double RoundStep(double span, double count) {
  // The lower bound keeps the logarithm finite when the span is zero.
  const double raw = std::max(span / count, 1e-9);
  // The power of ten at or below the raw step. For a span of 37 and a count of 10 the raw step is
  // 3.7, the magnitude 1, and the first round step that is large enough is 5.
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * magnitude) return m * magnitude;
  }
  // A raw step above 5 magnitudes goes up to the next power of ten: 7.92 becomes 10.
  return 10 * magnitude;
}

// The digits a tick label needs to tell steps apart: 0.05 needs 2, and 5 needs none. The 1e-9
// keeps a rounding error in the logarithm from giving 0.1 a second digit. AppendNum writes no more
// than 3.
int Decimals(double step) {
  return step >= 1 ? 0 : std::min(3, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

// y is the middle of a lane: its line runs there, and its bars reach 8 units above and below. The
// name also appears in the title of a bar that stands for several events.
constexpr struct {
  Lane lane;
  const char* name;
  double y;
} kLaneRows[] = {
    {Lane::kKeyed, "keyed", 30},        {Lane::kSent, "sent", 60},
    {Lane::kAck, "acknowledged", 90},   {Lane::kTimeOut, "timed out", 120},
    {Lane::kReceived, "received", 150}, {Lane::kBeacon, "beacon", 180},
};

// Bars with their counts over labels.
void AppendHistogram(std::string& svg, std::string_view cls, std::string_view aria,
                     const std::vector<std::pair<std::string, int>>& bins,
                     const std::vector<bool>& red, std::string_view axis) {
  // Starts at 1 so that bins which are all zero give bars of no height instead of a division by
  // zero.
  int most = 1;
  for (const auto& bin : bins) most = std::max(most, bin.second);
  const double slot = kPlotWidth / static_cast<double>(std::max<std::size_t>(bins.size(), 1));
  std::string svg_class = "histogram ";
  svg_class += cls;
  AppendSvgOpen(svg, svg_class, 200, aria);
  AppendLine(svg, kLeft, 160, kWidth - kRight, 160);
  svg += "\n";
  char count[16];
  for (std::size_t i = 0; i < bins.size(); ++i) {
    // The fullest bin gets 130 units, so its top is at y 30 and its count stands just above, at
    // 25.
    const double h = 130.0 * bins[i].second / most;
    // A bar takes the middle 0.8 of its slot. With six bins a slot is 141.7 units and a bar 113.3.
    const double bx = kLeft + slot * static_cast<double>(i) + slot * 0.1;
    const double mid = bx + slot * 0.4;
    // A view into the buffer that the next pass overwrites, so it has to be used up within this
    // one.
    const std::string_view counted(count,
                                   std::to_chars(count, count + sizeof count, bins[i].second).ptr);
    svg += "<rect class=\"bar";
    // The list of red bars may be shorter than the bins, or empty as for round trips; the bars
    // beyond it stay plain.
    if (i < red.size() && red[i]) svg += " to";
    svg += "\" x=\"";
    AppendNum(svg, bx, 1);
    svg += "\" y=\"";
    AppendNum(svg, 160 - h, 1);
    svg += "\" width=\"";
    AppendNum(svg, slot * 0.8, 1);
    svg += "\" height=\"";
    AppendNum(svg, h, 1);
    svg += "\"><title>";
    AppendEscaped(svg, bins[i].first);
    svg += ": ";
    svg += counted;
    svg += "</title></rect>";
    AppendText(svg, mid, 155 - h, counted, "middle");
    AppendText(svg, mid, 176, bins[i].first, "middle");
    svg += "\n";
  }
  if (bins.empty()) AppendText(svg, kLeft, 100, "none");
  AppendText(svg, kLeft, 194, axis);
  svg += "\n</svg>\n";
}

}  // namespace

void AppendNum(std::string& out, double v, int decimals) {
  // Whole numbers, not printf: a page has thousands of coordinates.
  static constexpr unsigned long long kScale[] = {1, 10, 100, 1000};
  const int d = std::clamp(decimals, 0, 3);
  // NaN and infinity have no whole number to round to. The limit of 1e15 leaves room for the
  // scale: times 1000 it is 1e18, which still fits a long long.
  if (!std::isfinite(v) || std::fabs(v) > 1e15) {
    out += '0';
    return;
  }
  // Rounding comes before the sign is looked at, so -0.04 with one decimal becomes 0 and is
  // written "0.0", without a minus.
  const long long scaled = std::llround(v * static_cast<double>(kScale[d]));
  const unsigned long long magnitude = scaled < 0 ? 0ULL - static_cast<unsigned long long>(scaled)
                                                  : static_cast<unsigned long long>(scaled);
  char text[32];
  char* end = text;
  if (scaled < 0) *end++ = '-';
  end = std::to_chars(end, text + sizeof text, magnitude / kScale[d]).ptr;
  if (d > 0) {
    *end++ = '.';
    // The digits are filled in from the last to the first, which keeps leading zeros: 1.005 with
    // three decimals is 1005, and its fraction 5 becomes "005".
    unsigned long long fraction = magnitude % kScale[d];
    for (int i = d - 1; i >= 0; --i, fraction /= 10)
      end[i] = static_cast<char>('0' + fraction % 10);
    end += d;
  }
  out.append(text, end);
}

std::string Num(double v, int decimals) {
  std::string out;
  AppendNum(out, v, decimals);
  return out;
}

void AppendTimelineSvg(std::string& svg, const Run& run, int index) {
  const Timeline& timeline = run.timeline;
  const double start = Seconds(timeline.start());
  // At least one second, so that a run whose events share one moment still has an axis to divide
  // by.
  const double length = std::max(Seconds(run.stats.end - timeline.start()), 1.0);
  // Times outside the run are drawn at the nearer edge of the plot rather than beyond it.
  auto x = [&](stats::TimePoint t) {
    return kLeft + std::clamp((Seconds(t) - start) / length, 0.0, 1.0) * kPlotWidth;
  };
  AppendSvgOpen(svg, "timeline", 230, "timeline of the run", "timeline-" + std::to_string(index));
  for (const auto& row : kLaneRows) {
    AppendText(svg, 4, row.y + 4, row.name);
    AppendLine(svg, kLeft, row.y, kWidth - kRight, row.y);
    svg += "\n";
  }
  const double step = RoundStep(length, 10);
  const int decimals = Decimals(step);
  std::string tick;
  // The small allowance keeps a tick at the very end that summed rounding errors would lose. A run
  // of 79.2 s has a step of 10 and ticks from 0 to 70.
  for (double t = 0; t <= length + 1e-9; t += step) {
    const double px = kLeft + t / length * kPlotWidth;
    AppendLine(svg, px, 195, px, 200);
    tick.clear();
    AppendNum(tick, t, decimals);
    AppendText(svg, px, 214, tick, "middle");
  }
  AppendText(svg, kWidth - kRight, 228, "seconds from the start", "end");
  svg += "\n";
  // Kept outside the loops so that its memory is used again from bar to bar.
  std::string title;
  for (const auto& row : kLaneRows) {
    for (const Slot& slot : timeline.lane(row.lane)) {
      if (slot.count == 0) continue;
      const double from = x(slot.first);
      // Most events last no time at all; two units keep such a bar visible.
      const double width = std::max(x(slot.last_end) - from, 2.0);
      svg += "<rect class=\"";
      svg += slot.cls;
      svg += "\" x=\"";
      AppendNum(svg, from, 2);
      svg += "\" y=\"";
      AppendNum(svg, row.y - 8, 0);
      svg += "\" width=\"";
      AppendNum(svg, width, 2);
      svg += "\" height=\"16\"><title>";
      // A slot can stand for several events. Its title then gives their number, the span and the
      // first title; the times are those of the log's clock, while the axis counts from the run's
      // start.
      if (slot.count > 1) {
        title = std::to_string(slot.count);
        title += ' ';
        title += row.name;
        title += " from ";
        title += stats::FormatDuration(slot.first);
        title += " s to ";
        title += stats::FormatDuration(slot.last_end);
        title += " s; the first ";
        title += slot.title;
        AppendEscaped(svg, title);
      } else {
        AppendEscaped(svg, slot.title);
      }
      svg += "</title></rect>\n";
    }
  }
  svg += "</svg>\n";
}

void AppendRoundTripPlotSvg(std::string& svg, const stats::RunStats& s) {
  // Each acknowledged message's round trip by its number; a log without the
  // messages' records (cut before they were queued) has its round trips in order.
  const bool by_message =
      std::ranges::any_of(s.messages, [](const auto& m) { return m.rtt.has_value(); });
  // Walks the same round trips in the same order each time it is called: once to find the range,
  // once to draw.
  auto each = [&](auto&& f) {
    if (by_message) {
      for (const auto& m : s.messages)
        if (m.rtt) f(Seconds(*m.rtt), m.number);
    } else {
      for (std::size_t i = 0; i < s.rtts.size(); ++i)
        f(Seconds(s.rtts[i]), static_cast<int>(i + 1));
    }
  };
  std::size_t count = 0;
  double lo = 1e300, hi = -1e300;
  int first = 0, last = 0;
  each([&](double v, int number) {
    // The numbers met first and last become the ends of the x axis. Messages must therefore stand
    // in rising order of number, or x() leaves the plot and the column index below its range.
    if (count++ == 0) first = number;
    last = number;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  });
  AppendSvgOpen(svg, "rtt-plot", 220, "round trip of each acknowledged message");
  if (count == 0) {
    AppendText(svg, kLeft, 100, "no round trip: nothing was acknowledged");
    svg += "</svg>\n";
    return;
  }
  // Equal values draw a level line in the middle, not on an axis.
  const double pad = std::max((hi - lo) * 0.1, std::max(0.01, hi * 0.1));
  // Round trips that are all 2.0 s get a pad of 0.2, so the axis runs from 1.8 to 2.2 and the line
  // lies at y 95, halfway. The axis does not go below zero.
  lo = std::max(0.0, lo - pad);
  hi = hi + pad;
  const double top = 15, bottom = 175;
  auto y = [&](double v) { return bottom - (v - lo) / (hi - lo) * (bottom - top); };
  // At least 1, so a single message does not divide by zero; it stands at the left edge.
  const double span = std::max(1, last - first);
  auto x = [&](int number) { return kLeft + (number - first) / span * kPlotWidth; };
  const double step = RoundStep(hi - lo, 5);
  // Starts at the first multiple of the step inside the range: from 0.83 to 1.97 the step is 0.5
  // and the lines are at 1.0 and 1.5.
  for (double v = std::ceil(lo / step) * step; v <= hi + 1e-12; v += step) {
    AppendLine(svg, kLeft - 4, y(v), kWidth - kRight, y(v), "grid");
    AppendText(svg, kLeft - 8, y(v) + 4, Num(v, Decimals(step)), "end");
  }
  AppendLine(svg, kLeft, bottom, kWidth - kRight, bottom);
  svg += "\n";
  // Message numbers are whole, so a step below 1 would repeat labels. From message 3 to 48 the
  // step is 5, with ticks at 3, 5, 10 and so on up to 45.
  const double xstep = std::max(1.0, RoundStep(span, 10));
  // Ticks at round numbers, and at the first message.
  for (double n = first; n <= last + 1e-9; n = (std::floor(n / xstep) + 1) * xstep) {
    const auto number = static_cast<int>(n);
    AppendLine(svg, x(number), bottom, x(number), bottom + 5);
    AppendText(svg, x(number), bottom + 18, std::to_string(number), "middle");
  }
  AppendText(svg, kLeft, 214, "message number; round trip in seconds");
  svg += "\n";
  const auto columns = static_cast<std::size_t>(kPlotWidth);
  // Up to 850 round trips each get a dot with a title; beyond that there would be more dots than
  // units of width.
  if (count <= columns) {
    std::string path, dots;
    each([&](double v, int number) {
      const std::string px = Num(x(number), 1);
      const std::string py = Num(y(v), 1);
      path += path.empty() ? "M" : " L";
      path += px;
      path += ' ';
      path += py;
      dots += "<circle class=\"rtt-dot\" cx=\"";
      dots += px;
      dots += "\" cy=\"";
      dots += py;
      dots += "\" r=\"3\"><title>message ";
      dots += std::to_string(number);
      dots += ": ";
      AppendNum(dots, v, 3);
      dots += " s</title></circle>";
    });
    svg += "<path class=\"rtt-line\" d=\"";
    svg += path;
    svg += "\"/>\n";
    svg += dots;
  } else {
    // Many messages: one stroke from the lowest to the highest value per column.
    std::vector<std::pair<double, double>> column(columns + 1, {1e300, -1e300});
    each([&](double v, int number) {
      // The last message lies exactly 850 units from the left, which is why there is one column
      // more than the plot is wide.
      auto& c = column[static_cast<std::size_t>(x(number) - kLeft)];
      c = {std::min(c.first, v), std::max(c.second, v)};
    });
    svg += "<path class=\"rtt-band\" d=\"";
    for (std::size_t i = 0; i < column.size(); ++i) {
      // A column no message fell into still has its starting values, the low one above the high
      // one.
      if (column[i].first > column[i].second) continue;
      const double px = kLeft + static_cast<double>(i) + 0.5;
      svg += 'M';
      AppendNum(svg, px, 1);
      svg += ' ';
      // Half a unit is added at each end, so a column with one value still draws a stroke one unit
      // long.
      AppendNum(svg, y(column[i].first) + 0.5, 1);
      svg += " V";
      AppendNum(svg, y(column[i].second) - 0.5, 1);
      svg += ' ';
    }
    svg += "\"/>";
  }
  svg += "\n</svg>\n";
}

std::vector<Bin> RoundTripBins(const std::vector<stats::Duration>& values) {
  if (values.empty()) return {};
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const long long lo = Millis(*low), hi = Millis(*high);
  // Equal values would give a width of zero; they share one bin a millisecond wide.
  if (lo == hi) return {{lo, lo + 1, static_cast<int>(values.size())}};
  // For 1230 to 1980 ms the raw width is 93.75 and the round one 100. The first bin then starts at
  // 1200, and eight bins reach up to 2000.
  auto width = static_cast<long long>(RoundStep(static_cast<double>(hi - lo), 8));
  // Below a range of 8 ms the round step can be a fraction, which the cast turns into 0.
  width = std::max(width, 1LL);
  const long long first = lo / width * width;
  const auto count = static_cast<std::size_t>((hi - first) / width + 1);
  std::vector<Bin> bins(count);
  for (std::size_t i = 0; i < count; ++i) {
    bins[i].from_ms = first + static_cast<long long>(i) * width;
    bins[i].to_ms = bins[i].from_ms + width;
  }
  // The one added to the count gives the highest value a bin of its own index, even when it lies
  // exactly on a bin's lower edge.
  for (auto d : values) ++bins[static_cast<std::size_t>((Millis(d) - first) / width)].count;
  return bins;
}

void AppendAttemptsHistogramSvg(std::string& svg, const stats::RunStats& s) {
  // The same six labels for every run.
  static const std::string kLabels[] = {"at attempt 1", "at attempt 2", "at attempt 3",
                                        "at attempt 4", "at attempt 5", "timed out"};
  static const std::vector<bool> kRed = {false, false, false, false, false, true};
  std::vector<std::pair<std::string, int>> bins;
  bins.reserve(6);
  // The labels are matched by position, so acked_at may have no more than five entries; the sixth
  // label and the red mark belong to the time-outs.
  for (std::size_t i = 0; i < s.acked_at.size(); ++i) bins.emplace_back(kLabels[i], s.acked_at[i]);
  bins.emplace_back(kLabels[5], s.timed_out);
  AppendHistogram(svg, "attempts", "messages by the attempt that was acknowledged", bins, kRed,
                  "messages acknowledged at each attempt, and those that timed out");
}

void AppendRoundTripHistogramSvg(std::string& svg, const stats::RunStats& s) {
  std::vector<std::pair<std::string, int>> bins;
  auto label = [](long long ms) { return Num(static_cast<double>(ms) / 1000.0, 3); };
  // A bin one millisecond wide is labelled with a single number, "1.234"; a wider one with both
  // ends, "1.200-1.300".
  for (const Bin& b : RoundTripBins(s.rtts)) {
    bins.emplace_back(
        b.to_ms - b.from_ms == 1 ? label(b.from_ms) : label(b.from_ms) + "-" + label(b.to_ms),
        b.count);
  }
  AppendHistogram(svg, "rtt", "round-trip times", bins, {},
                  "round trip in seconds, from the end of a send to its acknowledgement");
}

void AppendDutySvg(std::string& svg, double percent) {
  // Only the bar is held to 0 to 100; the label states the percentage as it was given.
  const double duty = std::clamp(percent, 0.0, 100.0);
  std::string label = "duty cycle ";
  AppendNum(label, percent, 1);
  label += " %";
  AppendSvgOpen(svg, "duty", 24, label);
  svg +=
      "<rect x=\"0\" y=\"2\" width=\"960\" height=\"20\" fill=\"#e9ecef\"/><rect "
      "class=\"keyed\" x=\"0\" y=\"2\" width=\"";
  // 9.6 units for each percent of the 960: a duty cycle of 12.5 % is 120 units wide. On the page
  // the fill of class "keyed" in the style sheet wins over the fill attribute.
  AppendNum(svg, 9.6 * duty, 1);
  svg += "\" height=\"20\" fill=\"#495057\"/></svg>\n";
}

// Each picture on its own, as a string.
std::string TimelineSvg(const Run& run, int index) {
  std::string svg;
  AppendTimelineSvg(svg, run, index);
  return svg;
}

std::string RoundTripPlotSvg(const stats::RunStats& s) {
  std::string svg;
  AppendRoundTripPlotSvg(svg, s);
  return svg;
}

std::string AttemptsHistogramSvg(const stats::RunStats& s) {
  std::string svg;
  AppendAttemptsHistogramSvg(svg, s);
  return svg;
}

std::string RoundTripHistogramSvg(const stats::RunStats& s) {
  std::string svg;
  AppendRoundTripHistogramSvg(svg, s);
  return svg;
}

std::string DutySvg(double percent) {
  std::string svg;
  AppendDutySvg(svg, percent);
  return svg;
}

}  // namespace report
