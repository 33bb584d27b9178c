// Reading a log back into runs: each start line begins one; every event is
// recorded again, so the figures come from the events themselves.

#include <algorithm>

#include "report/report.h"
#include "stats/log_format.h"

namespace report {

namespace {

using stats::RecordKind;
using stats::SendClass;

// The text of a data frame as sent: sync, sequence, two check bytes, length, text.
std::string FrameText(const std::string& bytes) {
  // Sync, sequence, check bytes and length take up offsets 0 to 5, so anything shorter has no
  // length byte to read and gives an empty text.
  if (bytes.size() < 6) return {};
  // Without the cast a length byte of 128 or more could turn negative and become a huge count. A
  // length greater than what is left is harmless, since substr stops at the end of the string.
  const auto length = static_cast<unsigned char>(bytes[5]);
  std::string text = bytes.substr(6, length);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::string Seconds3(stats::TimePoint t) {
  return stats::FormatDuration(t) + " s: ";
}

// A station's tag: printable, no blank, not too long to be a name.
bool IsStationName(std::string_view name) {
  // The empty name belongs to lines without a tag, so a tag must not produce it.
  if (name.empty() || name.size() > 64) return false;
  // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they exceed
  // 0x7e).
  return std::ranges::all_of(name, [](char c) { return c > 0x20 && c < 0x7f; });
}

// Where an event goes on the timeline, its colour and how telling it is.
void Mark(Timeline& timeline, const stats::LogRecord& e, const std::string& frame_text) {
  // The title comes as a callable, so its string is built only when Add hands back a slot to put
  // it in.
  auto put = [&](Lane lane, stats::Duration lasting, const char* cls, int rank, auto&& title) {
    if (Slot* slot = timeline.Add(lane, e.time, lasting, cls, rank))
      slot->title = Seconds3(e.time) + title();
  };
  switch (e.kind) {
    case RecordKind::kKeyed:
      return put(Lane::kKeyed, e.duration, "keyed", 0,
                 [&] { return "keyed " + stats::FormatDuration(e.duration) + " s"; });
    case RecordKind::kSent: {
      const char* cls = e.send == SendClass::kFirst    ? "first"
                        : e.send == SendClass::kRetry  ? "retry"
                        : e.send == SendClass::kResend ? "resend"
                                                       : "unknown";
      // A retry ranks highest, a first send lowest, and resends and unknown sends lie between.
      const int rank = e.send == SendClass::kFirst ? 0 : e.send == SendClass::kRetry ? 2 : 1;
      return put(Lane::kSent, {}, cls, rank, [&] {
        return std::string(cls) + " send, sequence " + std::to_string(e.sequence) + ", attempt " +
               std::to_string(e.attempt) + ": " + frame_text;
      });
    }
    case RecordKind::kLineSent:
      return put(Lane::kSent, {}, "line", 0,
                 [&] { return "line sent, " + std::to_string(e.length) + " bytes"; });
    case RecordKind::kAck:
      // An acknowledgement without a round-trip time ranks above an ordinary one.
      return put(Lane::kAck, {}, "ack", e.rtt ? 0 : 1, [&] {
        return "acknowledged at attempt " + std::to_string(e.attempt) +
               (e.rtt ? ", round trip " + stats::FormatDuration(*e.rtt) + " s"
                      : std::string(", answering nothing sent"));
      });
    case RecordKind::kTimeOut:
      return put(Lane::kTimeOut, {}, "timeout", 0, [] { return std::string("time-out"); });
    case RecordKind::kShown:
    case RecordKind::kRepeat:
    case RecordKind::kBadCheck: {
      const char* cls = e.kind == RecordKind::kShown    ? "shown"
                        : e.kind == RecordKind::kRepeat ? "repeat"
                                                        : "badcheck";
      const int rank = e.kind == RecordKind::kShown ? 0 : e.kind == RecordKind::kRepeat ? 1 : 2;
      return put(Lane::kReceived, {}, cls, rank, [&] {
        return std::string(cls) + ", sequence " + std::to_string(e.sequence) + ", " +
               std::to_string(e.length) + " characters";
      });
    }
    case RecordKind::kBeacon:
      return put(Lane::kBeacon, {}, "beacon", 0, [] { return std::string("beacon sent"); });
    // The remaining kinds leave no mark, but the recorder has already counted them in Record.
    default:
      return;
  }
}

}  // namespace

// One station's runs: the one being read, and what its events need to be read.
struct LogReader::Stream {
  std::string station;
  bool open = false;
  Run run;
  stats::Recorder recorder;
  // Bytes of the latest keyed send in this run; a sent event that follows takes its frame text
  // from here.
  std::string last_tx;
  bool timeline_begun = false;

  void Begin(std::int64_t line, const RunDone& done) {
    // A run that never logged its end is still delivered when the next start line arrives.
    Close(done);
    open = true;
    // Field by field, not from a Run{}: its figures are set when it closes,
    // and a new one would make room for messages at every start line.
    run.first_line = line;
    run.station = station;
    run.start.clear();
    run.end.clear();
    run.ended = false;
    run.stats_line.clear();
    run.notes.clear();
    run.notes_count = 0;
    run.timeline = Timeline{};
    run.sends = 0;
    recorder = stats::Recorder{};
    last_tx.clear();
    timeline_begun = false;
  }
  // Events that come before any start line open a run of their own, whose start fields stay empty.
  Run& Current(std::int64_t line, const RunDone& done) {
    if (!open) Begin(line, done);
    return run;
  }
  void Close(const RunDone& done) {
    if (!open) return;
    // Clearing the flag makes a second Close do nothing, so each run is delivered once. The
    // figures must be in the run before it is moved out.
    open = false;
    std::move(recorder).TakeInto(run.stats);
    done(std::move(run));
  }
  void Record(stats::LogRecord event, const std::string& frame_text) {
    // The recorder goes first, because the timeline begins at the start time it holds after the
    // run's first event.
    recorder.Record(event);
    if (!timeline_begun) run.timeline.Begin(recorder.stats().start);
    timeline_begun = true;
    if (event.kind == RecordKind::kKeyed) ++run.sends;
    Mark(run.timeline, event, frame_text);
  }
};

LogReader::LogReader(RunDone done) : done_(std::move(done)) {}
// Defined here because destroying the streams needs the complete Stream type.
LogReader::~LogReader() = default;

void LogReader::Skip(std::string_view reason) {
  // The count goes on after the list is full, so it can exceed the number of entries listed.
  ++bad_count_;
  if (bad_.size() >= kListed) return;
  if (bad_.empty()) bad_.reserve(kListed);
  bad_.push_back({number_, reason});
}

LogReader::Stream& LogReader::StreamOf(std::string_view station) {
  for (auto& s : streams_)
    if (s->station == station) return *s;
  streams_.push_back(std::make_unique<Stream>());
  streams_.back()->station = std::string(station);
  return *streams_.back();
}

// Pieces may break anywhere. After "ab" and then "c\nd", Line has seen "abc" and "d" waits in
// pending_ for its line end.
void LogReader::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!overlong_) {
      if (pending_.size() + piece.size() > kMaxLine) {
        // From here the rest of the line is discarded up to its line end, which keeps pending_
        // within kMaxLine.
        overlong_ = true;
        pending_.clear();
      } else {
        pending_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    ++number_;
    if (overlong_) {
      static const std::string kTooLong =
          "a line longer than " + std::to_string(kMaxLine >> 20) + " MiB";
      Skip(kTooLong);
      overlong_ = false;
    } else {
      Line(pending_);
    }
    pending_.clear();
  }
}

void LogReader::Finish() {
  // A last line without a line end is reported rather than parsed, since even a readable one may
  // have lost its tail.
  if (!pending_.empty() || overlong_) {
    ++number_;
    Skip("cut off: no line end");
    pending_.clear();
    overlong_ = false;
  }
  for (auto& stream : streams_) stream->Close(done_);
}

void LogReader::Line(std::string_view line) {
  // A log written on Windows ends its lines with CR LF.
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) return Skip("empty line");
  std::string_view station;
  if (line.front() == '@') {
    const auto blank = line.find(' ');
    // For "@a x" the blank is at 2 and the name is "a". With no blank the count of 0 gives an
    // empty name, which is refused below before blank + 1 could wrap around.
    station = line.substr(1, blank == std::string_view::npos ? 0 : blank - 1);
    if (!IsStationName(station)) return Skip("a station tag without a name");
    line.remove_prefix(blank + 1);
  }
  // Once the limit is reached, stations already known are still read; only new ones are turned
  // away.
  if (streams_.size() >= kMaxStations &&
      std::ranges::none_of(streams_, [&](const auto& s) { return s->station == station; })) {
    static const std::string kTooMany = "more than " + std::to_string(kMaxStations) + " stations";
    return Skip(kTooMany);
  }
  auto parsed = stats::ParseLogLine(line);
  using Type = stats::ParsedLine::Type;
  // Checked before StreamOf, so an unreadable line does not create a station.
  if (parsed.type == Type::kBad) return Skip(parsed.why);
  Stream& stream = StreamOf(station);
  switch (parsed.type) {
    case Type::kStart:
      stream.Begin(number_, done_);
      stream.run.start = std::move(parsed.fields);
      stream.Record(parsed.record, {});
      return;
    case Type::kStats:
      // The run stays open after its end event, so a stats line logged later still reaches it.
      stream.Current(number_, done_).stats_line = std::move(parsed.fields);
      return;
    case Type::kOther: {
      Run& run = stream.Current(number_, done_);
      if (run.notes.size() < kListed) run.notes.emplace_back(number_, std::move(parsed.text));
      ++run.notes_count;
      return;
    }
    default:
      break;
  }
  Run& run = stream.Current(number_, done_);
  if (parsed.record.kind == RecordKind::kEnd) {
    run.ended = true;
    run.end = std::move(parsed.fields);
  }
  // Kept before recording, as the sent event reads it later. Begin clears it, so no text carries
  // over from an earlier run.
  if (parsed.record.kind == RecordKind::kKeyed) stream.last_tx = std::move(parsed.text);
  stream.Record(parsed.record, parsed.record.kind == RecordKind::kSent ? FrameText(stream.last_tx)
                                                                       : std::string());
}

LogBook ReadLog(std::string_view text) {
  LogBook book;
  LogReader reader([&book](Run&& run) { book.runs.push_back(std::move(run)); });
  reader.Feed(text);
  // Delivers the runs still open and may add a last bad line, so the bad lines are copied only
  // afterwards. Runs stand in the order they closed, which with several stations can differ from
  // the order they started.
  reader.Finish();
  book.bad = reader.bad();
  book.bad_count = reader.bad_count();
  return book;
}

}  // namespace report
