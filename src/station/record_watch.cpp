/*
 * Turns a station's events into log records, which go to the recorder and then to an optional
 * callback. WatchStation notes the start and adds a listener that keeps the Watch alive. Keyed
 * time comes either from the station's own send events or from outside through RecordKeyed, as
 * keyed_from_station decides. EndRun records the end in the figures alone.
 */
#include "station/record_watch.h"

#include <memory>
#include <utility>

namespace station {

using stats::LogRecord;
using stats::Recorder;
using stats::RecordKind;
using stats::TimePoint;
using stats::WholeMs;

namespace {

RecordKind KindOf(control::FrameOutcome outcome) {
  switch (outcome) {
    case control::FrameOutcome::kShown:
      return RecordKind::kShown;
    case control::FrameOutcome::kRepeat:
      return RecordKind::kRepeat;
    case control::FrameOutcome::kBadCheck:
      break;
  }
  return RecordKind::kBadCheck;
}

struct Watch {
  control::Station& station;
  Recorder& recorder;
  std::function<void(const LogRecord&)> recorded;
  // When false, SendEnds records nothing, so keyed time handed in through RecordKeyed is not
  // counted twice.
  bool keyed_from_station = true;
  TimePoint keyed_since{};

  // The time is set before `fill` runs, so that `fill` can replace it, as the keyed record does.
  // The recorder comes before the callback, which therefore finds the figures already updated.
  void Note(RecordKind kind, auto&& fill) {
    LogRecord event;
    event.kind = kind;
    event.time = station.io.clock.Now();
    fill(event);
    recorder.Record(event);
    if (recorded) recorded(event);
  }
  void Note(RecordKind kind) {
    Note(kind, [](LogRecord&) {});
  }

  void Heard(const control::StationEvent& happened) {
    using namespace control::event;
    std::visit(control::Overloaded{
                   [&](const SendBegins&) { keyed_since = station.io.clock.Now(); },
                   [&](const SendEnds& end) {
                     if (!keyed_from_station) return;
                     Note(RecordKind::kKeyed, [&](LogRecord& e) {
                       e.time = keyed_since;
                       // Each moment goes through WholeMs before the subtraction, so the duration
                       // is the difference of the two converted times; converting the difference
                       // instead could come out a millisecond apart.
                       e.duration = WholeMs(end.key_down) - WholeMs(keyed_since);
                     });
                   },
                   [&](const MessageQueued& q) {
                     Note(RecordKind::kQueued, [&](LogRecord& e) {
                       e.sequence = q.sequence;
                       e.length = static_cast<int>(q.text.size());
                     });
                   },
                   [&](const MessageSent& m) {
                     switch (m.kind) {
                       case control::SendKind::kBeacon:
                         return Note(RecordKind::kBeacon);
                       case control::SendKind::kLine:
                         return Note(RecordKind::kLineSent, [&](LogRecord& e) {
                           e.length = static_cast<int>(m.bytes.size());
                         });
                       case control::SendKind::kFrame:
                         // Only a frame goes on to the record below; a beacon or a line has
                         // returned with its own.
                         break;
                     }
                     Note(RecordKind::kSent, [&](LogRecord& e) {
                       // The sequence number follows the two sync bytes. The cast keeps it from
                       // going negative where char is signed: byte 0xC8 gives 200, not -56. Fewer
                       // than three bytes give 0.
                       e.sequence = m.bytes.size() > 2 ? static_cast<unsigned char>(m.bytes[2]) : 0;
                       e.attempt = m.attempt;
                     });
                   },
                   [&](const AckReceived& a) {
                     Note(RecordKind::kAck, [&](LogRecord& e) { e.attempt = a.attempt; });
                   },
                   [&](const FrameReceived& f) {
                     Note(KindOf(f.outcome), [&](LogRecord& e) {
                       e.sequence = f.sequence;
                       e.length = static_cast<int>(f.text.size());
                     });
                   },
                   [&](const BytesReceived& b) {
                     Note(RecordKind::kBytes,
                          [&](LogRecord& e) { e.length = static_cast<int>(b.bytes.size()); });
                   },
                   [&](const TimedOut&) { Note(RecordKind::kTimeOut); },
                   [&](const MessageRefused&) { Note(RecordKind::kRefused); },
                   [&](const BeaconChanged& b) {
                     Note(RecordKind::kReset, [&](LogRecord& e) { e.beacon_on = b.on; });
                   },
                   [&](const ModeChanged& m) {
                     Note(RecordKind::kMode, [&](LogRecord& e) { e.filtered = m.filtered; });
                   },
                   [](const auto&) {},
               },
               happened);
  }
};

}  // namespace

void WatchStation(control::Station& station, Recorder& recorder,
                  std::function<void(const LogRecord&)> recorded, bool keyed_from_station) {
  // Shared, since the listener outlives this call. The Watch holds only references to the station
  // and the recorder, so both must last as long as events can arrive.
  auto watch =
      std::make_shared<Watch>(Watch{station, recorder, std::move(recorded), keyed_from_station});
  // Noted before the listener is added, so the start precedes the records of all events heard.
  watch->Note(RecordKind::kStart);
  station.Listen([watch](const control::StationEvent& event) { watch->Heard(event); });
}

// Goes straight to the recorder, past the callback of WatchStation, so no log line comes of it
// here.
void RecordKeyed(Recorder& recorder, TimePoint key_up, TimePoint key_down) {
  LogRecord event;
  event.kind = RecordKind::kKeyed;
  event.time = key_up;
  event.duration = WholeMs(key_down) - WholeMs(key_up);
  recorder.Record(event);
}

// Assembly calls this before it writes the log's last lines, which take their time from the end
// recorded here.
void EndRun(control::Station& station, Recorder& recorder) {
  LogRecord event;
  event.kind = RecordKind::kEnd;
  event.time = station.io.clock.Now();
  recorder.Record(event);
}

}  // namespace station
