#include "report/pictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "stats/log_format.h"

namespace report {

namespace {

constexpr double kWidth = 960;  // of every picture, in SVG units
constexpr double kLeft = 90;    // room for the lane names and the axis
constexpr double kRight = 20;
constexpr double kPlotWidth = kWidth - kLeft - kRight;

double Seconds(stats::Duration d) {
  return static_cast<double>(d.count()) / 1e9;
}

long long Millis(stats::Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The picture scales with the page; its viewBox keeps the proportions.
std::string SvgOpen(const std::string& cls, double height, const std::string& label,
                    const std::string& id = {}) {
  return "<svg class=\"" + cls + "\"" + (id.empty() ? "" : " id=\"" + id + "\"") +
         " viewBox=\"0 0 960 " + Num(height, 0) +
         "\" xmlns=\"http://www.w3.org/2000/svg\" "
         "role=\"img\" aria-label=\"" +
         Escape(label) + "\">\n";
}

// Text and lines are the most of a picture's elements: each is written into
// one string, not joined from temporaries.
std::string Text(double x, double y, const std::string& text, const char* anchor = "start") {
  std::string out;
  out.reserve(64 + text.size());
  out += "<text x=\"";
  out += Num(x, 1);
  out += "\" y=\"";
  out += Num(y, 1);
  out += "\" text-anchor=\"";
  out += anchor;
  out += "\">";
  out += Escape(text);
  out += "</text>";
  return out;
}

std::string Line(double x1, double y1, double x2, double y2, const char* cls = "axis") {
  std::string out;
  out.reserve(96);
  out += "<line class=\"";
  out += cls;
  out += "\" x1=\"";
  out += Num(x1, 1);
  out += "\" y1=\"";
  out += Num(y1, 1);
  out += "\" x2=\"";
  out += Num(x2, 1);
  out += "\" y2=\"";
  out += Num(y2, 1);
  out += "\"/>";
  return out;
}

// About `count` round steps (1, 2 or 5 times a power of ten) over `span`.
double RoundStep(double span, double count) {
  const double raw = std::max(span / count, 1e-9);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * magnitude) return m * magnitude;
  }
  return 10 * magnitude;
}

int Decimals(double step) {
  return step >= 1 ? 0 : std::min(3, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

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
std::string Histogram(const char* cls, const std::string& aria,
                      const std::vector<std::pair<std::string, int>>& bins,
                      const std::vector<bool>& red, const std::string& axis) {
  int most = 1;
  for (const auto& bin : bins) most = std::max(most, bin.second);
  const double slot = kPlotWidth / static_cast<double>(std::max<std::size_t>(bins.size(), 1));
  std::string svg = SvgOpen("histogram " + std::string(cls), 200, aria);
  svg += Line(kLeft, 160, kWidth - kRight, 160) + "\n";
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const double h = 130.0 * bins[i].second / most;
    const double bx = kLeft + slot * static_cast<double>(i) + slot * 0.1;
    const double mid = bx + slot * 0.4;
    svg += "<rect class=\"bar";
    if (i < red.size() && red[i]) svg += " to";
    svg += "\" x=\"";
    svg += Num(bx, 1);
    svg += "\" y=\"";
    svg += Num(160 - h, 1);
    svg += "\" width=\"";
    svg += Num(slot * 0.8, 1);
    svg += "\" height=\"";
    svg += Num(h, 1);
    svg += "\"><title>";
    svg += Escape(bins[i].first);
    svg += ": ";
    svg += std::to_string(bins[i].second);
    svg += "</title></rect>";
    svg += Text(mid, 155 - h, std::to_string(bins[i].second), "middle");
    svg += Text(mid, 176, bins[i].first, "middle");
    svg += "\n";
  }
  if (bins.empty()) svg += Text(kLeft, 100, "none");
  svg += Text(kLeft, 194, axis) + "\n";
  return svg + "</svg>\n";
}

}  // namespace

std::string Num(double v, int decimals) {
  // Whole numbers, not printf or to_chars: a page has thousands of coordinates.
  static constexpr long long kScale[] = {1, 10, 100, 1000};
  const int d = std::clamp(decimals, 0, 3);
  if (!std::isfinite(v) || std::fabs(v) > 1e15) return "0";
  const long long scaled = std::llround(v * static_cast<double>(kScale[d]));
  const unsigned long long magnitude = scaled < 0 ? 0ULL - static_cast<unsigned long long>(scaled)
                                                  : static_cast<unsigned long long>(scaled);
  std::string out = scaled < 0 ? "-" : "";
  out += std::to_string(magnitude / static_cast<unsigned long long>(kScale[d]));
  if (d > 0) {
    std::string fraction = std::to_string(magnitude % static_cast<unsigned long long>(kScale[d]));
    out += '.';
    out.append(static_cast<std::size_t>(d) - fraction.size(), '0');
    out += fraction;
  }
  return out;
}

std::string TimelineSvg(const Run& run, int index) {
  const Timeline& timeline = run.timeline;
  const double start = Seconds(timeline.start());
  const double length = std::max(Seconds(run.stats.end - timeline.start()), 1.0);
  auto x = [&](stats::TimePoint t) {
    return kLeft + std::clamp((Seconds(t) - start) / length, 0.0, 1.0) * kPlotWidth;
  };
  std::string svg =
      SvgOpen("timeline", 230, "timeline of the run", "timeline-" + std::to_string(index));
  for (const auto& row : kLaneRows) {
    svg += Text(4, row.y + 4, row.name);
    svg += Line(kLeft, row.y, kWidth - kRight, row.y);
    svg += "\n";
  }
  const double step = RoundStep(length, 10);
  for (double t = 0; t <= length + 1e-9; t += step) {
    const double px = kLeft + t / length * kPlotWidth;
    svg += Line(px, 195, px, 200);
    svg += Text(px, 214, Num(t, Decimals(step)), "middle");
  }
  svg += Text(kWidth - kRight, 228, "seconds from the start", "end") + "\n";
  for (const auto& row : kLaneRows) {
    for (const Slot& slot : timeline.lane(row.lane)) {
      if (slot.count == 0) continue;
      const double from = x(slot.first);
      const double width = std::max(x(slot.last_end) - from, 2.0);
      std::string title = slot.title;
      if (slot.count > 1) {
        title = std::to_string(slot.count) + " " + row.name + " from " +
                stats::FormatDuration(slot.first) + " s to " +
                stats::FormatDuration(slot.last_end) + " s; the first " + slot.title;
      }
      svg += "<rect class=\"";
      svg += slot.cls;
      svg += "\" x=\"";
      svg += Num(from, 2);
      svg += "\" y=\"";
      svg += Num(row.y - 8, 0);
      svg += "\" width=\"";
      svg += Num(width, 2);
      svg += "\" height=\"16\"><title>";
      svg += Escape(title);
      svg += "</title></rect>\n";
    }
  }
  return svg + "</svg>\n";
}

std::string RoundTripPlotSvg(const stats::RunStats& s) {
  // Each acknowledged message's round trip by its number; a log without the
  // messages' records (cut before they were queued) has its round trips in order.
  const bool by_message =
      std::ranges::any_of(s.messages, [](const auto& m) { return m.rtt.has_value(); });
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
    if (count++ == 0) first = number;
    last = number;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  });
  std::string svg = SvgOpen("rtt-plot", 220, "round trip of each acknowledged message");
  if (count == 0)
    return svg + Text(kLeft, 100, "no round trip: nothing was acknowledged") + "</svg>\n";
  // Equal values draw a level line in the middle, not on an axis.
  const double pad = std::max((hi - lo) * 0.1, std::max(0.01, hi * 0.1));
  lo = std::max(0.0, lo - pad);
  hi = hi + pad;
  const double top = 15, bottom = 175;
  auto y = [&](double v) { return bottom - (v - lo) / (hi - lo) * (bottom - top); };
  const double span = std::max(1, last - first);
  auto x = [&](int number) { return kLeft + (number - first) / span * kPlotWidth; };
  const double step = RoundStep(hi - lo, 5);
  for (double v = std::ceil(lo / step) * step; v <= hi + 1e-12; v += step) {
    svg += Line(kLeft - 4, y(v), kWidth - kRight, y(v), "grid");
    svg += Text(kLeft - 8, y(v) + 4, Num(v, Decimals(step)), "end");
  }
  svg += Line(kLeft, bottom, kWidth - kRight, bottom) + "\n";
  const double xstep = std::max(1.0, RoundStep(span, 10));
  // Ticks at round numbers, and at the first message.
  for (double n = first; n <= last + 1e-9; n = (std::floor(n / xstep) + 1) * xstep) {
    const auto number = static_cast<int>(n);
    svg += Line(x(number), bottom, x(number), bottom + 5);
    svg += Text(x(number), bottom + 18, std::to_string(number), "middle");
  }
  svg += Text(kLeft, 214, "message number; round trip in seconds") + "\n";
  const auto columns = static_cast<std::size_t>(kPlotWidth);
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
      dots += Num(v, 3);
      dots += " s</title></circle>";
    });
    svg += "<path class=\"rtt-line\" d=\"" + path + "\"/>\n" + dots;
  } else {
    // Many messages: one stroke from the lowest to the highest value per column.
    std::vector<std::pair<double, double>> column(columns + 1, {1e300, -1e300});
    each([&](double v, int number) {
      auto& c = column[static_cast<std::size_t>(x(number) - kLeft)];
      c = {std::min(c.first, v), std::max(c.second, v)};
    });
    std::string path;
    for (std::size_t i = 0; i < column.size(); ++i) {
      if (column[i].first > column[i].second) continue;
      const double px = kLeft + static_cast<double>(i) + 0.5;
      path += std::string("M") + Num(px, 1) + " " + Num(y(column[i].first) + 0.5, 1) + " V" +
              Num(y(column[i].second) - 0.5, 1) + " ";
    }
    svg += "<path class=\"rtt-band\" d=\"" + path + "\"/>";
  }
  return svg + "\n</svg>\n";
}

std::vector<Bin> RoundTripBins(const std::vector<stats::Duration>& values) {
  if (values.empty()) return {};
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const long long lo = Millis(*low), hi = Millis(*high);
  if (lo == hi) return {{lo, lo + 1, static_cast<int>(values.size())}};
  auto width = static_cast<long long>(RoundStep(static_cast<double>(hi - lo), 8));
  width = std::max(width, 1LL);
  const long long first = lo / width * width;
  const auto count = static_cast<std::size_t>((hi - first) / width + 1);
  std::vector<Bin> bins(count);
  for (std::size_t i = 0; i < count; ++i) {
    bins[i].from_ms = first + static_cast<long long>(i) * width;
    bins[i].to_ms = bins[i].from_ms + width;
  }
  for (auto d : values) ++bins[static_cast<std::size_t>((Millis(d) - first) / width)].count;
  return bins;
}

std::string AttemptsHistogramSvg(const stats::RunStats& s) {
  std::vector<std::pair<std::string, int>> bins;
  for (std::size_t i = 0; i < s.acked_at.size(); ++i)
    bins.emplace_back("at attempt " + std::to_string(i + 1), s.acked_at[i]);
  bins.emplace_back("timed out", s.timed_out);
  return Histogram("attempts", "messages by the attempt that was acknowledged", bins,
                   {false, false, false, false, false, true},
                   "messages acknowledged at each attempt, and those that timed out");
}

std::string RoundTripHistogramSvg(const stats::RunStats& s) {
  std::vector<std::pair<std::string, int>> bins;
  auto label = [](long long ms) { return Num(static_cast<double>(ms) / 1000.0, 3); };
  for (const Bin& b : RoundTripBins(s.rtts)) {
    bins.emplace_back(
        b.to_ms - b.from_ms == 1 ? label(b.from_ms) : label(b.from_ms) + "-" + label(b.to_ms),
        b.count);
  }
  return Histogram("rtt", "round-trip times", bins, {},
                   "round trip in seconds, from the end of a send to its acknowledgement");
}

std::string DutySvg(double percent) {
  const double duty = std::clamp(percent, 0.0, 100.0);
  return SvgOpen("duty", 24, "duty cycle " + Num(percent, 1) + " %") +
         "<rect x=\"0\" y=\"2\" width=\"960\" height=\"20\" fill=\"#e9ecef\"/><rect "
         "class=\"keyed\" x=\"0\" y=\"2\" width=\"" +
         Num(9.6 * duty, 1) + "\" height=\"20\" fill=\"#495057\"/></svg>\n";
}

}  // namespace report
