#pragma once
// The figures of one run: what was typed, sent, sent again, acknowledged and at
// which attempt, timed out, received, and how long the radio was keyed.
//
// A Recorder takes the run's log records in order, made from a live station's
// events (station/record_watch.h) or read back from its log (log_format.h),
// and keeps the figures. The same records give the same figures either way,
// which is what lets a report computed from a log agree with the run's own
// summary.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/time.h"
#include "stats/piece_list.h"

namespace stats {

using platform::Duration;
using platform::TimePoint;

enum class RecordKind {
  kStart,     // the run begins
  kMode,      // Filtered or Unfiltered mode from now on (`filtered`); the queue is emptied
  kReset,     // the queue emptied for Beacon mode
  kQueued,    // a message taken and queued (`sequence`, `length`)
  kRefused,   // a message taken but not queued
  kSent,      // a frame went out (`sequence`, `attempt`; the Recorder fills `send`)
  kLineSent,  // a line went out in Unfiltered mode (`length`)
  kBeacon,    // the beacon's text went out
  kKeyed,     // a keyed send from `time` for `duration` (acknowledgements too)
  kAck,       // an acknowledgement arrived (`attempt`; the Recorder fills `rtt`)
  kTimeOut,   // the fifth send went unanswered
  kShown,     // a data frame shown (`sequence`, `length`)
  kRepeat,    // a data frame acknowledged but not shown again
  kBadCheck,  // a data frame whose check bytes do not match
  kBytes,     // `length` bytes read from the port
  kEnd,       // the run ends
};

// What a send of a frame was, as the figures count it.
enum class SendClass {
  kFirst,    // the first send of a queued message
  kRetry,    // a counted attempt, 2 to 5, after the acknowledgement timer ran out
  kResend,   // the same attempt once more, sent because a frame came in meanwhile
  kUnknown,  // a frame the run never saw queued (a log that starts in the middle)
};

// One line of the traffic log, as written or read back: the station's events
// (control/station_events.h) as its figures and its log keep them.
struct LogRecord {
  RecordKind kind = RecordKind::kStart;
  TimePoint time{};
  int sequence = 0;
  int attempt = 0;
  int length = 0;
  bool filtered = true;
  bool beacon_on = false;  // kReset: Beacon mode on (or off)
  Duration duration{};
  SendClass send = SendClass::kUnknown;
  // kAck: from the end of the send it answers; absent for an acknowledgement
  // that answers nothing in flight.
  std::optional<Duration> rtt;
};

// What became of one queued message.
enum class MessageOutcome {
  kPending,   // still queued or in flight when the run ended
  kAcked,     // acknowledged
  kTimedOut,  // its fifth send went unanswered
  kCleared,   // the queue was emptied under it (a mode change, Beacon mode, a time-out)
};

struct MessageRecord {
  int number = 0;  // 1, 2, ... in the order queued
  int sequence = 0;
  int length = 0;
  TimePoint queued{};
  int attempts = 0;  // counted, 1 to 5; 0 when never sent
  int sends = 0;     // every send, the uncounted resends too
  MessageOutcome outcome = MessageOutcome::kPending;
  std::optional<Duration> rtt;     // when acknowledged
  std::optional<TimePoint> ended;  // when acknowledged, timed out or cleared
};

// A moment to the nearest millisecond, half away from zero, as the log writes
// it: what a run counts from its moments is what its log's lines add up to.
inline TimePoint WholeMs(TimePoint t) {
  const long long ns = t.count();
  const long long ms = ns >= 0 ? (ns + 500'000) / 1'000'000 : -((-ns + 500'000) / 1'000'000);
  return std::chrono::milliseconds(ms);
}

struct RunStats {
  TimePoint start{};
  TimePoint end{};
  bool filtered_at_end = true;
  int typed = 0;  // queued + refused
  int refused = 0;
  int first_sends = 0;
  int retries = 0;                // counted attempts 2 to 5
  int resends = 0;                // uncounted sends of the same attempt
  std::array<int, 5> acked_at{};  // by attempt 1 to 5
  int stray_acks = 0;             // acknowledgements with nothing in flight
  int timed_out = 0;
  std::vector<Duration> rtts;  // in the order they came
  int shown = 0;
  int repeats = 0;
  int bad_check = 0;
  long long bytes_received = 0;
  long long frame_bytes = 0;  // the frames found among them, each with its carriage return
  int beacons = 0;
  int lines_sent = 0;
  Duration keyed{};
  // In the order queued.
  PieceList<MessageRecord> messages;

  int acked() const;
  long long no_frame_bytes() const;
  // From the rounded start to the rounded end, as the log's times give it.
  Duration length() const { return WholeMs(end) - WholeMs(start); }
  double duty_percent() const;
};

// Nearest-rank percentile (0 to 100) of `values`; nullopt for none.
std::optional<Duration> Percentile(std::vector<Duration> values, double percent);

namespace detail {
// The message whose acknowledgement a Recorder waits for.
struct InFlight {
  int sequence = 0;
  int attempt = 0;
  std::optional<TimePoint> last_send_end;
  std::optional<std::size_t> message;  // its record, when the run saw it queued
};
}  // namespace detail

class Recorder {
 public:
  // Updates the figures; fills in what the record means in this run (`send`
  // of kSent, `rtt` of kAck when it has none).
  void Record(LogRecord& event);
  const RunStats& stats() const { return stats_; }
  // The figures moved into `out`, for a reader done with the run: no copy of
  // its messages, and no new room made for them (a log may hold many runs).
  void TakeInto(RunStats& out) && { out = std::move(stats_); }

 private:
  using InFlight = detail::InFlight;

  void Close(std::optional<std::size_t> message, MessageOutcome outcome, TimePoint at);
  void ClearQueue(TimePoint at);

  RunStats stats_;
  bool started_ = false;
  // Records of messages queued, not yet sent once: those from unsent_next_ on.
  // A vector read from its front makes no room until a message is queued.
  std::vector<std::size_t> unsent_;
  std::size_t unsent_next_ = 0;
  std::optional<InFlight> in_flight_;
};

// The figures as a short table for standard output, each line ended by "\n".
std::string FormatSummary(const RunStats& stats);

// Seconds with three decimals: "0.312".
std::string FormatDuration(Duration d);

}  // namespace stats
