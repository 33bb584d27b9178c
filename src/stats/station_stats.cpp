/*
 * Listens to a live station and translates what happens there into the Recorder's events, stamped
 * with the station's clock. WatchStation records the start and then registers a listener; each
 * translated event goes first to the Recorder and then to the optional callback. Keyed time comes
 * either from the station's own send events or through RecordKeyed, and the keyed_from_station
 * flag keeps it from being counted twice. RecordKeyed and EndRun write to the Recorder directly,
 * so the callback does not see their events.
 */
#include "stats/station_stats.h"

#include <memory>
#include <utility>

namespace stats {

namespace {

// kBadCheck leaves the switch for the final return, which also gives every path a value.
EventKind KindOf(control::FrameOutcome outcome) {
  switch (outcome) {
    case control::FrameOutcome::kShown:
      return EventKind::kShown;
    case control::FrameOutcome::kRepeat:
      return EventKind::kRepeat;
    case control::FrameOutcome::kBadCheck:
      break;
  }
  return EventKind::kBadCheck;
}

// Holds the station and the recorder by reference, so both must outlive the listener that keeps
// this. keyed_since carries the start of a send over to the event that ends it.
struct Watch {
  control::Station& station;
  Recorder& recorder;
  std::function<void(const Event&)> recorded;
  bool keyed_from_station = true;
  TimePoint keyed_since{};

  // The time is set before `fill` runs, so `fill` may replace it, as the keyed event does. The
  // recorder must come before the callback: it fills in `send` and `rtt`, and the callback is to
  // see them.
  void Note(EventKind kind, auto&& fill) {
    Event event;
    event.kind = kind;
    event.time = station.io.clock.Now();
    fill(event);
    recorder.Record(event);
    if (recorded) recorded(event);
  }
  void Note(EventKind kind) {
    Note(kind, [](Event&) {});
  }

  void Heard(const control::StationEvent& happened) {
    using namespace control::event;
    // The generic handler at the end takes station events that have no figure and drops them.
    std::visit(control::Overloaded{
                   [&](const SendBegins&) { keyed_since = station.io.clock.Now(); },
                   [&](const SendEnds& end) {
                     if (!keyed_from_station) return;
                     Note(EventKind::kKeyed, [&](Event& e) {
                       // The event is dated back to the start of the send, though it is recorded
                       // only when the send ends.
                       e.time = keyed_since;
                       // Each moment is rounded before subtracting: from 0.4 ms to 1.6 ms gives 2
                       // - 0 = 2 ms, where rounding the 1.2 ms difference would give 1.
                       e.duration = WholeMs(end.key_down) - WholeMs(keyed_since);
                     });
                   },
                   [&](const MessageQueued& q) {
                     Note(EventKind::kQueued, [&](Event& e) {
                       e.sequence = q.sequence;
                       e.length = static_cast<int>(q.text.size());
                     });
                   },
                   [&](const MessageSent& m) {
                     // Beacons and lines return from inside the switch; only a frame goes on to be
                     // recorded as kSent.
                     switch (m.kind) {
                       case control::SendKind::kBeacon:
                         return Note(EventKind::kBeacon);
                       case control::SendKind::kLine:
                         return Note(EventKind::kLineSent, [&](Event& e) {
                           e.length = static_cast<int>(m.bytes.size());
                         });
                       case control::SendKind::kFrame:
                         break;
                     }
                     Note(EventKind::kSent, [&](Event& e) {
                       // The third byte is the sequence. The cast keeps values above 127 from
                       // turning negative where char is signed, and a frame too short to have the
                       // byte gives 0.
                       e.sequence = m.bytes.size() > 2 ? static_cast<unsigned char>(m.bytes[2]) : 0;
                       e.attempt = m.attempt;
                     });
                   },
                   [&](const AckReceived& a) {
                     Note(EventKind::kAck, [&](Event& e) { e.attempt = a.attempt; });
                   },
                   [&](const FrameReceived& f) {
                     Note(KindOf(f.outcome), [&](Event& e) {
                       e.sequence = f.sequence;
                       e.length = static_cast<int>(f.text.size());
                     });
                   },
                   [&](const BytesReceived& b) {
                     Note(EventKind::kBytes,
                          [&](Event& e) { e.length = static_cast<int>(b.bytes.size()); });
                   },
                   [&](const TimedOut&) { Note(EventKind::kTimeOut); },
                   [&](const MessageRefused&) { Note(EventKind::kRefused); },
                   [&](const BeaconChanged& b) {
                     // The Recorder empties the queue whether Beacon mode goes on or off;
                     // beacon_on is there for the callback.
                     Note(EventKind::kReset, [&](Event& e) { e.beacon_on = b.on; });
                   },
                   [&](const ModeChanged& m) {
                     Note(EventKind::kMode, [&](Event& e) { e.filtered = m.filtered; });
                   },
                   [](const auto&) {},
               },
               happened);
  }
};

}  // namespace

void WatchStation(control::Station& station, Recorder& recorder,
                  std::function<void(const Event&)> recorded, bool keyed_from_station) {
  // Shared because the listener may be copied: its copies must see the same keyed_since.
  auto watch =
      std::make_shared<Watch>(Watch{station, recorder, std::move(recorded), keyed_from_station});
  // Recorded before listening begins, so that the start precedes whatever the station reports.
  watch->Note(EventKind::kStart);
  station.Listen([watch](const control::StationEvent& event) { watch->Heard(event); });
}

void RecordKeyed(Recorder& recorder, TimePoint key_up, TimePoint key_down) {
  Event event;
  event.kind = EventKind::kKeyed;
  event.time = key_up;
  event.duration = WholeMs(key_down) - WholeMs(key_up);
  recorder.Record(event);
}

void EndRun(control::Station& station, Recorder& recorder) {
  Event event;
  event.kind = EventKind::kEnd;
  event.time = station.io.clock.Now();
  recorder.Record(event);
}

}  // namespace stats
