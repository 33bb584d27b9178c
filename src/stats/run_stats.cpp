/*
 * Turns a run's records, taken one at a time and in order, into counters and one entry per queued
 * message, then prints them as a table. Record drives this: a queued message's index waits in
 * unsent_, moves to in_flight_ at its first send, and an acknowledgement, time-out or clearing
 * closes it. Record also writes the send class and round trip it works out back into the event, so
 * a caller reads them after the call. Totals, percentiles and percentages are derived on demand
 * from what was counted.
 */
#include "stats/run_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "stats/fixed_text.h"

namespace stats {

namespace {
// Sync, "010101ACK" and the carriage return.
constexpr int kAckFrameBytes = 12;
// Sync, sequence, two check bytes, length, and the carriage return after the text.
constexpr int kDataFrameOverhead = 7;

// Text already at or over the width comes back unchanged; without that test the unsigned
// subtraction would wrap to a huge count.
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
}  // namespace

int RunStats::acked() const {
  int sum = 0;
  for (int n : acked_at) sum += n;
  return sum;
}

long long RunStats::no_frame_bytes() const {
  // 100 bytes read with one acknowledgement (12) and one 55-byte message (7 + 55 = 62) leave 26.
  // Never below zero, even when frames are counted ahead of the bytes that carried them.
  return std::max(0LL, bytes_received - frame_bytes);
}

double RunStats::duty_percent() const {
  // An empty or backward run gives 0 instead of a division by zero.
  if (length() <= Duration::zero()) return 0;
  return 100.0 * static_cast<double>(keyed.count()) / static_cast<double>(length().count());
}

std::optional<Duration> Percentile(std::vector<Duration> values, double percent) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const auto rank =
      static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
  // Four values at 90 percent: 3.6 rounds up to rank 4, the largest. Percent 0 gives rank 0,
  // raised to 1, hence the minimum.
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void Recorder::Close(std::optional<std::size_t> message, MessageOutcome outcome, TimePoint at) {
  // No index means the run never saw this message queued, so there is no entry to close.
  if (!message) return;
  auto& record = stats_.messages[*message];
  record.outcome = outcome;
  record.ended = at;
}

void Recorder::ClearQueue(TimePoint at) {
  for (std::size_t i = unsent_next_; i < unsent_.size(); ++i)
    Close(unsent_[i], MessageOutcome::kCleared, at);
  unsent_.clear();
  unsent_next_ = 0;
  // The message in flight is cleared along with the waiting ones, so a caller wanting another
  // outcome for it must close and reset it first.
  if (in_flight_) Close(in_flight_->message, MessageOutcome::kCleared, at);
  in_flight_.reset();
}

void Recorder::Record(LogRecord& event) {
  auto& s = stats_;
  if (!started_) {
    started_ = true;
    s.start = event.time;
  }
  // A record with an earlier time than the last does not pull the end back; only kEnd sets it
  // outright.
  s.end = std::max(s.end, event.time);
  switch (event.kind) {
    case RecordKind::kStart:
      s.start = event.time;
      break;
    case RecordKind::kMode:
      s.filtered_at_end = event.filtered;
      [[fallthrough]];
    case RecordKind::kReset:
      ClearQueue(event.time);
      break;
    case RecordKind::kQueued:
      ++s.typed;
      // Taken before the entry is added, the size is the new entry's index; taken after, it is its
      // number, counted from 1.
      unsent_.push_back(s.messages.size());
      s.messages.emplace_back();
      s.messages.back().number = static_cast<int>(s.messages.size());
      s.messages.back().sequence = event.sequence;
      s.messages.back().length = event.length;
      s.messages.back().queued = event.time;
      break;
    case RecordKind::kRefused:
      ++s.typed;
      ++s.refused;
      break;
    case RecordKind::kSent: {
      std::optional<std::size_t> message;
      // Only the oldest unsent message can match, and it is tried before the one in flight.
      if (unsent_next_ < unsent_.size() &&
          s.messages[unsent_[unsent_next_]].sequence == event.sequence) {
        message = unsent_[unsent_next_++];
        // The records already sent are let go once they are half of them.
        if (unsent_next_ == unsent_.size()) {
          unsent_.clear();
          unsent_next_ = 0;
        } else if (unsent_next_ >= 64 && unsent_next_ * 2 >= unsent_.size()) {
          // At least half the list goes, so no more entries shift than are dropped: with 200
          // queued, nothing moves until 100 are sent.
          unsent_.erase(unsent_.begin(),
                        unsent_.begin() + static_cast<std::ptrdiff_t>(unsent_next_));
          unsent_next_ = 0;
        }
        event.send = SendClass::kFirst;
        ++s.first_sends;
      } else if (in_flight_ && in_flight_->sequence == event.sequence) {
        message = in_flight_->message;
        // With attempt 2 in flight, a send marked 3 is a retry; another marked 3 is a resend.
        const bool counted = event.attempt > in_flight_->attempt;
        event.send = counted ? SendClass::kRetry : SendClass::kResend;
        ++(counted ? s.retries : s.resends);
      } else {
        event.send = SendClass::kUnknown;
      }
      if (message) {
        auto& record = s.messages[*message];
        record.attempts = std::max(record.attempts, event.attempt);
        ++record.sends;
      }
      // Replaced on every send, unknown ones too, so a round trip runs from the latest send.
      in_flight_ = InFlight{event.sequence, event.attempt, event.time, message};
      break;
    }
    case RecordKind::kLineSent:
      ++s.lines_sent;
      break;
    case RecordKind::kBeacon:
      ++s.beacons;
      break;
    case RecordKind::kKeyed:
      s.keyed += event.duration;
      break;
    case RecordKind::kAck:
      // Counted before the stray test, since a stray acknowledgement's bytes still formed a frame.
      s.frame_bytes += kAckFrameBytes;
      if (!in_flight_) {
        ++s.stray_acks;
        event.rtt.reset();
        break;
      }
      if (!event.rtt && in_flight_->last_send_end)
        event.rtt = event.time - *in_flight_->last_send_end;
      if (event.rtt) s.rtts.push_back(*event.rtt);
      // The clamp keeps the index within 0 to 4: attempt 0 counts as 1, attempt 7 as 5.
      ++s.acked_at[static_cast<std::size_t>(std::clamp(event.attempt, 1, 5) - 1)];
      if (in_flight_->message) s.messages[*in_flight_->message].rtt = event.rtt;
      Close(in_flight_->message, MessageOutcome::kAcked, event.time);
      in_flight_.reset();
      break;
    case RecordKind::kTimeOut:
      ++s.timed_out;
      if (in_flight_) Close(in_flight_->message, MessageOutcome::kTimedOut, event.time);
      // Reset before ClearQueue, which would otherwise overwrite the time-out with kCleared.
      in_flight_.reset();
      ClearQueue(event.time);
      break;
    case RecordKind::kShown:
    case RecordKind::kRepeat:
    case RecordKind::kBadCheck:
      ++(event.kind == RecordKind::kShown    ? s.shown
         : event.kind == RecordKind::kRepeat ? s.repeats
                                             : s.bad_check);
      s.frame_bytes += kDataFrameOverhead + event.length;
      break;
    case RecordKind::kBytes:
      s.bytes_received += event.length;
      break;
    case RecordKind::kEnd:
      s.end = event.time;
      break;
  }
}

std::string FormatDuration(Duration d) {
  return FixedText(static_cast<double>(d.count()) / 1e9, 3);
}

std::string FormatSummary(const RunStats& s) {
  auto n = [](long long v) { return std::to_string(v); };
  std::string out;
  auto row = [&out](const std::string& label, const std::string& value) {
    out += Padded(label, 26) + value + "\n";
  };
  row("Run", FormatDuration(s.length()) + " s, " + (s.filtered_at_end ? "Filtered" : "Unfiltered") +
                 " mode at the end");
  row("Messages typed", n(s.typed) + " (refused " + n(s.refused) + ")");
  row("Sent", n(s.first_sends) + " first sends, " + n(s.retries) + " attempts 2-5, " +
                  n(s.resends) + " uncounted resends");
  std::string at;
  for (std::size_t i = 0; i < s.acked_at.size(); ++i) {
    at += (i ? "  " : "") + n(static_cast<long long>(i + 1)) + ": " + n(s.acked_at[i]);
  }
  row("Acknowledged", n(s.acked()) + "   at attempt " + at);
  row("Timed out", n(s.timed_out));
  const auto rtt = [&s](double p) {
    // Percentiles 0 and 100 serve as minimum and maximum; a run without round trips shows "-".
    const auto v = Percentile(s.rtts, p);
    return v ? FormatDuration(*v) : std::string("-");
  };
  row("Round trip (s)",
      "min " + rtt(0) + "  median " + rtt(50) + "  90% " + rtt(90) + "  max " + rtt(100));
  row("Frames received",
      n(s.shown) + " shown, " + n(s.repeats) + " repeats, " + n(s.bad_check) + " bad check bytes");
  row("Bytes received", n(s.bytes_received) + " (" + n(s.no_frame_bytes()) + " no frame)");
  if (s.lines_sent > 0) row("Lines sent (Unfiltered)", n(s.lines_sent));
  row("Beacons sent", n(s.beacons));
  row("Keyed", FormatDuration(s.keyed) + " s, " + FixedText(s.duty_percent(), 1) + " % of the run");
  return out;
}

}  // namespace stats
