#include "stats/station_stats.h"

#include <memory>
#include <utility>

namespace stats {

using control::Chain;

namespace {

struct Watch {
  control::Station& station;
  Recorder& recorder;
  std::function<void(const Event&)> recorded;
  TimePoint keyed_since{};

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
};

}  // namespace

void WatchStation(control::Station& station, Recorder& recorder,
                  std::function<void(const Event&)> recorded) {
  auto watch = std::make_shared<Watch>(Watch{station, recorder, std::move(recorded)});
  auto& o = station.observers;
  watch->Note(EventKind::kStart);
  Chain(o.send_begins, [watch] { watch->keyed_since = watch->station.io.clock.Now(); });
  Chain(o.send_ends, [watch] {
    const TimePoint now = watch->station.io.clock.Now();
    watch->Note(EventKind::kKeyed, [&](Event& e) {
      e.time = watch->keyed_since;
      e.duration = now - watch->keyed_since;
    });
  });
  Chain(o.message_queued, [watch](int sequence, std::string_view text) {
    watch->Note(EventKind::kQueued, [&](Event& e) {
      e.sequence = sequence;
      e.length = static_cast<int>(text.size());
    });
  });
  Chain(o.message_sent, [watch](std::string_view bytes, int attempt) {
    const auto& s = watch->station.state;
    if (s.BeaconOn == 1) return watch->Note(EventKind::kBeacon);
    if (s.FilterMode == 0) {
      return watch->Note(EventKind::kLineSent,
                         [&](Event& e) { e.length = static_cast<int>(bytes.size()); });
    }
    watch->Note(EventKind::kSent, [&](Event& e) {
      e.sequence = bytes.size() > 2 ? static_cast<unsigned char>(bytes[2]) : 0;
      e.attempt = attempt;
    });
  });
  Chain(o.ack_received, [watch](int attempt) {
    watch->Note(EventKind::kAck, [&](Event& e) { e.attempt = attempt; });
  });
  Chain(o.frame_received,
        [watch](control::FrameOutcome outcome, int sequence, std::string_view text) {
          const EventKind kind = outcome == control::FrameOutcome::kShown    ? EventKind::kShown
                                 : outcome == control::FrameOutcome::kRepeat ? EventKind::kRepeat
                                                                             : EventKind::kBadCheck;
          watch->Note(kind, [&](Event& e) {
            e.sequence = sequence;
            e.length = static_cast<int>(text.size());
          });
        });
  Chain(o.bytes_received, [watch](std::string_view bytes) {
    watch->Note(EventKind::kBytes, [&](Event& e) { e.length = static_cast<int>(bytes.size()); });
  });
  Chain(o.event, [watch](std::string_view text) {
    if (text == "time-out") return watch->Note(EventKind::kTimeOut);
    if (text == "message refused") return watch->Note(EventKind::kRefused);
    if (text == "beacon on" || text == "beacon off") return watch->Note(EventKind::kReset);
    if (text == "mode filtered" || text == "mode unfiltered") {
      watch->Note(EventKind::kMode, [&](Event& e) { e.filtered = text == "mode filtered"; });
    }
  });
}

void EndRun(control::Station& station, Recorder& recorder) {
  Event event;
  event.kind = EventKind::kEnd;
  event.time = station.io.clock.Now();
  recorder.Record(event);
}

}  // namespace stats
