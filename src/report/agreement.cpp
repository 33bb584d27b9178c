/*
 * Works out a run's figures from its events, each as text with a tolerance, and holds them against
 * the texts the run logged. Compare fills a Figures table, walks it in the order the constructor
 * wrote it and looks each key up in the logged line. A figure agrees when the two texts are equal,
 * or when both read as numbers that lie close enough together. One that the line lacks is listed
 * as missing and not counted as compared.
 */
#include "report/agreement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "stats/fixed_text.h"
#include "stats/log_format.h"

namespace report {

namespace {

// Takes a text only if the whole of it is a number: "79.2" passes, while "-" and "79.2 s" give
// nothing.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Each of the 27 figures of a run is compared, for every run of a log: its
// text is kept in place, not in a string of its own.
struct Figure {
  std::string_view key;
  char text[32];
  std::size_t size;
  double tolerance;  // how far a number may be off and still agree
  const char* unit;  // "" for a count, " s", " %"
  int decimals;

  std::string_view value() const { return {text, size}; }  // as the stats line writes it
};

// Next relies on this for its room, so a figure added in the constructor needs it raised too: 22
// single figures and 5 from acked_at make 27.
constexpr std::size_t kFigures = 27;
constexpr std::string_view kAckKeys[] = {"ack1", "ack2", "ack3", "ack4", "ack5"};

class Figures {
 public:
  // Every figure of the stats line, as the events give it.
  Figures(const stats::RunStats& s, int sends) {
    auto rtt = [this, &s](std::string_view key, double p) {
      const auto v = stats::Percentile(s.rtts, p);
      Text(key, v ? stats::FormatDuration(*v) : std::string_view("-"), 0.0015, " s", 3);
    };
    // At least a nanosecond, because the duty cycle's tolerance divides by it.
    const double length = std::max(static_cast<double>(s.length().count()) / 1e9, 1e-9);
    // 40 sends give 0.0405 s. Over a run of 100 s the duty cycle may then be off by 0.05 + 100 *
    // 0.0425 / 100 = 0.0925 %.
    const double keyed_tolerance = 0.0005 + 0.001 * sends;
    Count("typed", s.typed);
    Count("refused", s.refused);
    Count("first", s.first_sends);
    Count("retries", s.retries);
    Count("resends", s.resends);
    Count("acked", s.acked());
    for (std::size_t i = 0; i < s.acked_at.size(); ++i) Count(kAckKeys[i], s.acked_at[i]);
    Count("stray", s.stray_acks);
    Count("timeouts", s.timed_out);
    rtt("rtt_min", 0);
    rtt("rtt_median", 50);
    rtt("rtt_p90", 90);
    rtt("rtt_max", 100);
    Count("shown", s.shown);
    Count("repeats", s.repeats);
    Count("badcheck", s.bad_check);
    Count("bytes", s.bytes_received);
    Count("noframe", s.no_frame_bytes());
    Count("beacons", s.beacons);
    Count("lines", s.lines_sent);
    Text("keyed", stats::FormatDuration(s.keyed), keyed_tolerance, " s", 3);
    Text("duty", stats::FixedText(s.duty_percent(), 1),
         0.05 + 100 * (keyed_tolerance + 0.002) / length, " %", 1);
    Text("length", stats::FormatDuration(s.length()), 0.0025, " s", 3);
  }

  const Figure* begin() const { return figures_; }
  const Figure* end() const { return figures_ + count_; }
  std::size_t size() const { return count_; }

 private:
  Figure& Next(std::string_view key) {
    Figure& f = figures_[count_++];
    f.key = key;
    f.tolerance = 0;
    f.unit = "";
    f.decimals = 0;
    return f;
  }
  void Count(std::string_view key, long long v) {
    Figure& f = Next(key);
    f.size =
        static_cast<std::size_t>(std::to_chars(f.text, f.text + sizeof f.text, v).ptr - f.text);
  }
  void Text(std::string_view key, std::string_view text, double tolerance, const char* unit,
            int decimals) {
    Figure& f = Next(key);
    // The characters are copied, at most 32 of them, because the caller's text may be a temporary
    // that is gone after the call.
    f.size = std::min(text.size(), sizeof f.text);
    std::copy_n(text.data(), f.size, f.text);
    f.tolerance = tolerance;
    f.unit = unit;
    f.decimals = decimals;
  }

  Figure figures_[kFigures];
  std::size_t count_ = 0;
};

}  // namespace

Agreement Compare(const stats::RunStats& events, int sends, const stats::LineFields& stats_line) {
  Agreement a;
  const Figures figures(events, sends);
  for (const Figure& figure : figures) {
    const auto it = stats_line.find(figure.key);
    if (it == stats_line.end()) {
      if (a.missing.empty()) a.missing.reserve(figures.size());
      a.missing.emplace_back(figure.key);
      continue;
    }
    ++a.compared;
    // Equal texts agree without being numbers, which is how "-" for no round trip matches "-".
    if (it->second == figure.value()) continue;
    const auto logged = Number(it->second);
    const auto computed = Number(figure.value());
    // The 1e-9 takes up binary rounding at the limit. For a round trip, 1.235 against 1.234 agrees
    // and 1.236 does not; a count has tolerance 0.
    if (logged && computed && std::fabs(*logged - *computed) <= figure.tolerance + 1e-9) continue;
    std::string by;
    if (logged && computed) {
      // Positive when the run logged more than its events give: 79.217 against 79.210 becomes
      // "+0.007 s".
      const double d = *logged - *computed;
      by = std::string(d > 0 ? "+" : "") + stats::FixedText(d, figure.decimals) + figure.unit;
    }
    a.differ.push_back({std::string(figure.key), it->second, std::string(figure.value()), by});
  }
  return a;
}

}  // namespace report
