/*
 * Builds the JSON document and the CSV table of one run from fields, figures and messages already
 * gathered. RunJson renames the start and end fields, turns the numeric start fields from text
 * into numbers, and joins them with what Figures, MessageJson and VerdictJson make. MessagesCsv
 * writes the same messages as rows. Times go through Seconds in both outputs, so they agree. A
 * missing round trip or end time is null in the JSON and an empty cell in the CSV.
 */
#include "stats/run_json.h"

#include <charconv>
#include <cmath>

#include "stats/fixed_text.h"

namespace stats {

namespace {

using nlohmann::json;

// To the millisecond, as the log has them: a live run's document and its log's agree.
double Seconds(Duration d) {
  // Dividing by 1e6 and rounding gives whole milliseconds, and 1e3 then makes seconds: a count of
  // 312400000 becomes 312.4, then 312, then 0.312.
  return std::round(static_cast<double>(d.count()) / 1e6) / 1e3;
}

// Figures of the start line that are numbers in the document.
bool Numeric(const std::string& key) {
  return key == "log" || key == "loss" || key == "bit-errors" || key == "seed" || key == "test" ||
         key == "test-length" || key == "gap" || key == "pass";
}

json Value(const std::string& key, const std::string& text) {
  if (Numeric(key)) {
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The number has to fill the text and be finite, since JSON has no infinity or NaN; otherwise
    // the text is kept as it is.
    if (error == std::errc{} && end == text.data() + text.size() && std::isfinite(number)) {
      // Whole numbers go out as 5, not 5.0. The limit lies below 2^53, up to which a double holds
      // every integer exactly, and it keeps the cast within long long.
      if (number == std::floor(number) && std::fabs(number) < 9e15)
        return static_cast<long long>(number);
      return number;
    }
  }
  return text;
}

std::string JsonKey(std::string key) {
  for (char& c : key) {
    if (c == '-') c = '_';
  }
  return key;
}

json Optional(const std::optional<Duration>& d) {
  return d ? json(Seconds(*d)) : json(nullptr);
}

json Figures(const RunStats& s) {
  // nlohmann reads a list of pairs that each begin with a string as an object; one entry of
  // another shape would turn the whole into an array.
  json rtt = {{"min", Optional(Percentile(s.rtts, 0))},
              {"median", Optional(Percentile(s.rtts, 50))},
              {"p90", Optional(Percentile(s.rtts, 90))},
              {"max", Optional(Percentile(s.rtts, 100))}};
  return {{"length_s", Seconds(s.length())},
          {"filtered_at_end", s.filtered_at_end},
          {"typed", s.typed},
          {"refused", s.refused},
          {"first_sends", s.first_sends},
          {"retries", s.retries},
          {"resends", s.resends},
          {"acknowledged", s.acked()},
          {"acknowledged_at_attempt", s.acked_at},
          {"stray_acknowledgements", s.stray_acks},
          {"timed_out", s.timed_out},
          {"round_trip_s", rtt},
          {"shown", s.shown},
          {"repeats", s.repeats},
          {"bad_check", s.bad_check},
          {"bytes_received", s.bytes_received},
          {"bytes_no_frame", s.no_frame_bytes()},
          {"beacons", s.beacons},
          {"lines_sent", s.lines_sent},
          {"keyed_s", Seconds(s.keyed)},
          {"duty_percent", std::round(s.duty_percent() * 10.0) / 10.0}};
}

}  // namespace

nlohmann::json MessageJson(const MessageRecord& m) {
  json out = {{"number", m.number},
              {"sequence", m.sequence},
              {"queued_s", Seconds(m.queued)},
              {"length", m.length},
              {"attempts", m.attempts},
              {"sends", m.sends},
              {"outcome", OutcomeWord(m.outcome)}};
  out["rtt_s"] = Optional(m.rtt);
  out["ended_s"] = m.ended ? json(Seconds(*m.ended)) : json(nullptr);
  return out;
}

namespace {

json VerdictJson(const Verdict& v) {
  json out = {{"test", v.test},
              {"expected", v.expected},
              {"acknowledged", v.acknowledged},
              {"timed_out", v.timed_out},
              {"done", v.done},
              {"delivery_percent", std::round(v.delivery_percent() * 10.0) / 10.0},
              {"median_rtt_s", Optional(v.median_rtt)},
              {"interrupted", v.interrupted},
              {"text", v.Line()},
              {"exit_status", v.ExitStatus()}};
  out["pass_percent"] = v.pass ? json(*v.pass) : json(nullptr);
  const auto passed = v.passed();
  // passed() may have no answer, which becomes null here and not "FAIL".
  out["result"] = passed ? json(*passed ? "PASS" : "FAIL") : json(nullptr);
  if (v.interrupted) out["interrupted_text"] = v.InterruptedText();
  return out;
}

std::string Csv(double seconds) {
  return FixedText(seconds, 3);
}

}  // namespace

const char* OutcomeWord(MessageOutcome outcome) {
  switch (outcome) {
    case MessageOutcome::kAcked:
      return "acknowledged";
    case MessageOutcome::kTimedOut:
      return "timed out";
    case MessageOutcome::kCleared:
      return "cleared";
    case MessageOutcome::kPending:
      break;
  }
  return "pending";
}

nlohmann::json RunJson(const LineFields& start, const LineFields& end, const RunStats& stats,
                       const Verdict& verdict) {
  json conditions = json::object();
  for (const auto& [key, value] : start) {
    // Value gets the key as the log spells it, since Numeric knows "bit-errors" and not
    // "bit_errors". "log" is left out because it has an entry of its own, log_format.
    if (key != "log") conditions[JsonKey(key)] = Value(key, value);
  }
  json ended = json::object();
  for (const auto& [key, value] : end) ended[JsonKey(key)] = value;
  // Made an array from the start, so a run without messages gives [] and not null.
  json messages = json::array();
  for (const auto& m : stats.messages) messages.push_back(MessageJson(m));
  const auto log = start.find("log");
  return {{"log_format", log == start.end() ? json(nullptr) : Value("log", log->second)},
          {"conditions", conditions},
          {"end", ended},
          {"figures", Figures(stats)},
          {"messages", messages},
          {"verdict", VerdictJson(verdict)}};
}

std::string MessagesCsv(const RunStats& stats) {
  std::string out = "number,sequence,queued_s,length,attempts,sends,outcome,rtt_s,ended_s\n";
  for (const auto& m : stats.messages) {
    // Nothing is quoted: the cells are numbers or OutcomeWord's words, none of which has a comma.
    // Their order must follow the header line above.
    out += std::to_string(m.number) + "," + std::to_string(m.sequence) + "," +
           Csv(Seconds(m.queued)) + "," + std::to_string(m.length) + "," +
           std::to_string(m.attempts) + "," + std::to_string(m.sends) + "," +
           OutcomeWord(m.outcome) + "," + (m.rtt ? Csv(Seconds(*m.rtt)) : "") + "," +
           (m.ended ? Csv(Seconds(*m.ended)) : "") + "\n";
  }
  return out;
}

}  // namespace stats
