#include "report/agreement.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "stats/log_format.h"

namespace report {

namespace {

std::optional<double> Number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

struct Figure {
  std::string key;
  std::string value;  // as the stats line writes it
  double tolerance;   // how far a number may be off and still agree
  const char* unit;   // "" for a count, " s", " %"
  int decimals;
};

// Every figure of the stats line, as the events give it.
std::vector<Figure> Figures(const stats::RunStats& s, int sends) {
  auto n = [](long long v) { return std::to_string(v); };
  auto rtt = [&s](double p) {
    const auto v = stats::Percentile(s.rtts, p);
    return v ? stats::FormatDuration(*v) : std::string("-");
  };
  const double length = std::max(static_cast<double>(s.length().count()) / 1e9, 1e-9);
  const double keyed_tolerance = 0.0005 + 0.001 * sends;
  // Pushed one by one into room for all: every run of a log is compared.
  std::vector<Figure> f;
  f.reserve(27);
  const auto count = [&f, &n](const char* key, long long v) { f.push_back({key, n(v), 0, "", 0}); };
  count("typed", s.typed);
  count("refused", s.refused);
  count("first", s.first_sends);
  count("retries", s.retries);
  count("resends", s.resends);
  count("acked", s.acked());
  for (std::size_t i = 0; i < s.acked_at.size(); ++i)
    f.push_back({"ack" + n(static_cast<long long>(i + 1)), n(s.acked_at[i]), 0, "", 0});
  count("stray", s.stray_acks);
  count("timeouts", s.timed_out);
  f.push_back({"rtt_min", rtt(0), 0.0015, " s", 3});
  f.push_back({"rtt_median", rtt(50), 0.0015, " s", 3});
  f.push_back({"rtt_p90", rtt(90), 0.0015, " s", 3});
  f.push_back({"rtt_max", rtt(100), 0.0015, " s", 3});
  count("shown", s.shown);
  count("repeats", s.repeats);
  count("badcheck", s.bad_check);
  count("bytes", s.bytes_received);
  count("noframe", s.no_frame_bytes());
  count("beacons", s.beacons);
  count("lines", s.lines_sent);
  f.push_back({"keyed", stats::FormatDuration(s.keyed), keyed_tolerance, " s", 3});
  f.push_back({"duty", Fixed(s.duty_percent(), 1), 0.05 + 100 * (keyed_tolerance + 0.002) / length,
               " %", 1});
  f.push_back({"length", stats::FormatDuration(s.length()), 0.0025, " s", 3});
  return f;
}

}  // namespace

Agreement Compare(const stats::RunStats& events, int sends,
                  const std::map<std::string, std::string>& stats_line) {
  Agreement a;
  const std::vector<Figure> figures = Figures(events, sends);
  for (const Figure& figure : figures) {
    const auto it = stats_line.find(figure.key);
    if (it == stats_line.end()) {
      if (a.missing.empty()) a.missing.reserve(figures.size());
      a.missing.push_back(figure.key);
      continue;
    }
    ++a.compared;
    if (it->second == figure.value) continue;
    const auto logged = Number(it->second);
    const auto computed = Number(figure.value);
    if (logged && computed && std::fabs(*logged - *computed) <= figure.tolerance + 1e-9) continue;
    std::string by;
    if (logged && computed) {
      const double d = *logged - *computed;
      by = std::string(d > 0 ? "+" : "") + Fixed(d, figure.decimals) + figure.unit;
    }
    a.differ.push_back({figure.key, it->second, figure.value, by});
  }
  return a;
}

}  // namespace report
