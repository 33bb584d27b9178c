/*
 * Condenses the runs of a simulated study into figures per point and writes them as a text table
 * or as JSON. Both outputs call Summarize for a point's totals and take the stations' own figures
 * straight from their RunStats, so they rest on the same numbers. A figure that cannot be
 * computed, such as a median without round trips, stays an empty optional until output, where the
 * table shows "-" and the JSON null. Nothing is kept between calls.
 */
#include "stats/study_figures.h"

#include <cstdio>

namespace stats {

namespace {

double Seconds(Duration d) {
  return static_cast<double>(d.count()) / 1e9;
}

// A whole of zero gives 0, so a point with no simulated time does not put a NaN in the output.
double Percent(double part, double whole) {
  return whole > 0 ? 100.0 * part / whole : 0.0;
}

// typed counts refused messages too, and those never entered the queue.
int Queued(const RunStats& run) {
  return run.typed - run.refused;
}

// The mean attempt at which acknowledged messages got through. Counts of 6, 2, 0, 1, 0 make 9
// messages and 6 + 4 + 4 = 14 attempts, so 1.56. Messages that timed out are not in acked_at and
// do not raise it.
std::optional<double> AttemptsPerMessage(const std::array<int, 5>& acked_at) {
  int acked = 0;
  int attempts = 0;
  for (std::size_t i = 0; i < acked_at.size(); ++i) {
    acked += acked_at[i];
    attempts += acked_at[i] * static_cast<int>(i + 1);
  }
  if (acked == 0) return std::nullopt;
  return static_cast<double>(attempts) / acked;
}

// Output is limited to 255 characters and cut beyond that, so a table row has to stay below it.
// The arguments must match the format exactly, and strings have to be passed as c_str().
std::string Printf(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// "  1.234" in `width` columns, or "-" when there is no figure.
std::string OrDash(const std::optional<double>& value, int width, int decimals) {
  // The dash is padded to the same width as a number, which keeps the columns after it aligned.
  if (!value) return Printf("%*s", width, "-");
  return Printf("%*.*f", width, decimals, *value);
}

std::optional<double> SecondsOf(const std::optional<Duration>& d) {
  if (!d) return std::nullopt;
  return Seconds(*d);
}

// An explicit null keeps the key in the document, so a reader finds the same keys at each point
// and station.
nlohmann::json OrNull(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Describes the whole study by its first point's setting, which holds only for what the points
// share. The swept value is therefore left out of the list and named at the end instead.
std::string SettingLine(const Study& study) {
  if (study.points.empty()) return "linkchk study: no points\n";
  const StudySetting& s = study.points.front().setting;
  std::string line = "linkchk study, seed " + std::to_string(study.seed) + ": ";
  if (study.swept != SweptValue::kStations) line += Printf("%d stations, ", s.stations);
  if (s.beacon) {
    // The message count, length and gap are not given for beacon stations.
    line += "beacon stations, ";
  } else {
    line += Printf("%d messages of %d each", s.messages, s.length);
    if (study.swept != SweptValue::kGap) line += Printf(", mean gap %g s", s.gap_seconds);
    line += ", ";
  }
  if (study.swept != SweptValue::kLoss) line += Printf("%g %% loss, ", s.loss_percent);
  if (s.bit_error_rate > 0) line += Printf("bit errors %g, ", s.bit_error_rate);
  line += Printf("at most %g simulated s", s.duration_seconds);
  if (study.swept != SweptValue::kNone) line += "; sweep of " + SweptName(study.swept);
  return line + "\n";
}

// One row per station of the point. The header's widths are repeated by hand in the row formats,
// so a column changed in one must be changed in the other.
std::string StationTable(const StudyPoint& point) {
  std::string text =
      "  station   queued  acked  at 1  at 2  at 3  at 4  at 5  time-outs  resends  "
      "rtt med  shown  beacons  keyed%\n";
  for (const StationFigures& station : point.stations) {
    const RunStats& r = station.run;
    text += Printf("  %-8s %7d %6d", station.name.c_str(), Queued(r), r.acked());
    for (int n : r.acked_at) text += Printf(" %5d", n);
    // The keyed share is taken of the point's simulated time, not of the run's own length as in
    // duty_percent(), so the stations of a point have a common base.
    text += Printf(" %10d %8d %s %6d %8d %7.1f\n", r.timed_out, r.resends,
                   OrDash(SecondsOf(Percentile(r.rtts, 50)), 8, 3).c_str(), r.shown, r.beacons,
                   Percent(Seconds(r.keyed), Seconds(point.simulated)));
  }
  return text;
}

}  // namespace

// Adds up the stations' counts and pools their round trips before taking percentiles. Stations
// with round trips of 1, 1, 1 and of 9 seconds give a pooled median of 1, where averaging their
// medians would give 5: busy stations weigh more.
PointSummary Summarize(const StudyPoint& point) {
  PointSummary sum;
  std::array<int, 5> acked_at{};
  std::vector<Duration> rtts;
  for (const StationFigures& station : point.stations) {
    const RunStats& r = station.run;
    sum.queued += Queued(r);
    sum.acked += r.acked();
    sum.timed_out += r.timed_out;
    sum.beacons += r.beacons;
    sum.shown += r.shown;
    for (std::size_t i = 0; i < acked_at.size(); ++i) acked_at[i] += r.acked_at[i];
    rtts.insert(rtts.end(), r.rtts.begin(), r.rtts.end());
  }
  // Beacons are never acknowledged: a beacon study has no delivery.
  if (sum.queued > 0 && !point.setting.beacon) {
    // Left unset when nothing was queued, so that no traffic does not read as 0 % delivered.
    sum.delivery_percent = Percent(sum.acked, sum.queued);
  }
  sum.attempts_per_message = AttemptsPerMessage(acked_at);
  // The median works on a copy; the 95th percentile then takes the vector itself, so these two
  // lines cannot change places.
  sum.rtt_median = Percentile(rtts, 50);
  sum.rtt_p95 = Percentile(std::move(rtts), 95);
  sum.occupancy_percent = Percent(Seconds(point.channel.busy), Seconds(point.simulated));
  sum.collided = point.channel.collided;
  sum.transmissions = point.channel.transmissions;
  return sum;
}

std::string SweptName(SweptValue swept) {
  switch (swept) {
    case SweptValue::kNone:
      return "";
    case SweptValue::kStations:
      return "stations";
    case SweptValue::kLoss:
      return "loss";
    case SweptValue::kGap:
      return "gap";
  }
  return "";
}

// Without a sweep this gives the station count, though the table does not ask for it then.
double SweptValueOf(SweptValue swept, const StudySetting& setting) {
  switch (swept) {
    case SweptValue::kNone:
    case SweptValue::kStations:
      return setting.stations;
    case SweptValue::kLoss:
      return setting.loss_percent;
    case SweptValue::kGap:
      return setting.gap_seconds;
  }
  return 0;
}

// Goes over the points three times: a summary row for each, then the notes on dropped events, then
// a station table for each. Doing it in one pass would break up the summary rows. Points are
// numbered from 1 in the notes and the headings.
std::string FormatStudyTable(const Study& study) {
  std::string text = SettingLine(study);
  text +=
      "\nstations  loss%  gap s  queued  acked  delivery%  time-outs  attempts  rtt med  "
      "rtt p95  busy%  collided  simulated s\n";
  for (const StudyPoint& point : study.points) {
    const PointSummary sum = Summarize(point);
    const StudySetting& s = point.setting;
    // The collided count and the total are joined into one string first, such as "3/120", so that
    // the pair is aligned as a single column. The temporary strings behind the c_str() calls live
    // until the whole call is done.
    text += Printf("%8d %6.1f %6.1f %7d %6d %s %10d %s %s %s %6.1f %9s %12.3f\n", s.stations,
                   s.loss_percent, s.gap_seconds, sum.queued, sum.acked,
                   OrDash(sum.delivery_percent, 10, 1).c_str(), sum.timed_out,
                   OrDash(sum.attempts_per_message, 9, 2).c_str(),
                   OrDash(SecondsOf(sum.rtt_median), 8, 3).c_str(),
                   OrDash(SecondsOf(sum.rtt_p95), 8, 3).c_str(), sum.occupancy_percent,
                   (std::to_string(sum.collided) + "/" + std::to_string(sum.transmissions)).c_str(),
                   Seconds(point.simulated));
  }
  for (std::size_t i = 0; i < study.points.size(); ++i) {
    // Only points that dropped events get a note, since their figures leave out what the radios
    // did not hear.
    if (const auto dropped = study.points[i].channel.dropped_events; dropped > 0) {
      text += Printf(
          "note: point %zu: %llu air events were beyond what the simulated radios keep, "
          "and were not heard\n",
          i + 1, static_cast<unsigned long long>(dropped));
    }
  }
  for (std::size_t i = 0; i < study.points.size(); ++i) {
    const StudyPoint& point = study.points[i];
    text += "\npoint " + std::to_string(i + 1);
    // A study without a sweep has no value to tell its points apart, so the heading is the number
    // alone.
    if (study.swept != SweptValue::kNone) {
      text += Printf(" (%s %g)", SweptName(study.swept).c_str(),
                     SweptValueOf(study.swept, point.setting));
    }
    text += ":\n" + StationTable(point);
  }
  return text;
}

// Holds more than the table does: retries, repeats, bad check bytes, each point's full setting and
// its seed. Times are in seconds and not rounded here.
nlohmann::json StudyJson(const Study& study) {
  // Made an array from the outset, so that a study with no points gives an empty list and not
  // null; the stations of each point are treated likewise.
  nlohmann::json points = nlohmann::json::array();
  for (const StudyPoint& point : study.points) {
    const StudySetting& s = point.setting;
    const PointSummary sum = Summarize(point);
    nlohmann::json stations = nlohmann::json::array();
    for (const StationFigures& station : point.stations) {
      const RunStats& r = station.run;
      // The braces of name and value pairs become a JSON object, appended as one element of the
      // array.
      stations.push_back({
          {"name", station.name},
          {"queued", Queued(r)},
          {"refused", r.refused},
          {"acked", r.acked()},
          {"acked_at_attempt", r.acked_at},
          {"timed_out", r.timed_out},
          {"retries", r.retries},
          {"resends", r.resends},
          {"rtt_median_seconds", OrNull(SecondsOf(Percentile(r.rtts, 50)))},
          {"rtt_p95_seconds", OrNull(SecondsOf(Percentile(r.rtts, 95)))},
          {"shown", r.shown},
          {"repeats", r.repeats},
          {"bad_check", r.bad_check},
          {"beacons", r.beacons},
          {"keyed_seconds", Seconds(r.keyed)},
      });
    }
    // The "channel" part mixes the stations' totals from Summarize with what the channel itself
    // counted, such as busy time and dropped events.
    points.push_back({
        {"setting",
         {{"stations", s.stations},
          {"messages", s.messages},
          {"length", s.length},
          {"gap_seconds", s.gap_seconds},
          {"beacon", s.beacon},
          {"loss_percent", s.loss_percent},
          {"bit_error_rate", s.bit_error_rate},
          {"duration_seconds", s.duration_seconds},
          {"seed", s.seed}}},
        {"simulated_seconds", Seconds(point.simulated)},
        {"channel",
         {{"queued", sum.queued},
          {"acked", sum.acked},
          {"timed_out", sum.timed_out},
          {"delivery_percent", OrNull(sum.delivery_percent)},
          {"attempts_per_message", OrNull(sum.attempts_per_message)},
          {"rtt_median_seconds", OrNull(SecondsOf(sum.rtt_median))},
          {"rtt_p95_seconds", OrNull(SecondsOf(sum.rtt_p95))},
          {"busy_seconds", Seconds(point.channel.busy)},
          {"occupancy_percent", sum.occupancy_percent},
          {"transmissions", sum.transmissions},
          {"collided", sum.collided},
          {"dropped_events", point.channel.dropped_events}}},
        {"stations", std::move(stations)},
    });
  }
  return {{"study", {{"seed", study.seed}, {"swept", SweptName(study.swept)}}},
          {"points", std::move(points)}};
}

}  // namespace stats
