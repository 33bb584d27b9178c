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
  std::vector<Figure> f = {
      {"typed", n(s.typed), 0, "", 0},       {"refused", n(s.refused), 0, "", 0},
      {"first", n(s.first_sends), 0, "", 0}, {"retries", n(s.retries), 0, "", 0},
      {"resends", n(s.resends), 0, "", 0},   {"acked", n(s.acked()), 0, "", 0},
  };
  for (std::size_t i = 0; i < s.acked_at.size(); ++i)
    f.push_back({"ack" + n(static_cast<long long>(i + 1)), n(s.acked_at[i]), 0, "", 0});
  const std::vector<Figure> rest = {
      {"stray", n(s.stray_acks), 0, "", 0},
      {"timeouts", n(s.timed_out), 0, "", 0},
      {"rtt_min", rtt(0), 0.0015, " s", 3},
      {"rtt_median", rtt(50), 0.0015, " s", 3},
      {"rtt_p90", rtt(90), 0.0015, " s", 3},
      {"rtt_max", rtt(100), 0.0015, " s", 3},
      {"shown", n(s.shown), 0, "", 0},
      {"repeats", n(s.repeats), 0, "", 0},
      {"badcheck", n(s.bad_check), 0, "", 0},
      {"bytes", n(s.bytes_received), 0, "", 0},
      {"noframe", n(s.no_frame_bytes()), 0, "", 0},
      {"beacons", n(s.beacons), 0, "", 0},
      {"lines", n(s.lines_sent), 0, "", 0},
      {"keyed", stats::FormatDuration(s.keyed), keyed_tolerance, " s", 3},
      {"duty", Fixed(s.duty_percent(), 1), 0.05 + 100 * (keyed_tolerance + 0.002) / length, " %",
       1},
      {"length", stats::FormatDuration(s.length()), 0.0025, " s", 3},
  };
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

}  // namespace

Agreement Compare(const stats::RunStats& events, int sends,
                  const std::map<std::string, std::string>& stats_line) {
  Agreement a;
  for (const Figure& figure : Figures(events, sends)) {
    const auto it = stats_line.find(figure.key);
    if (it == stats_line.end()) {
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
