#pragma once
// A station's sends as its events tell them: when each was keyed up and down,
// and which attempt of its message it carried; and its time-outs.

#include <vector>

#include "control/station.h"
#include "platform/time.h"

namespace sim::testing {

struct Send {
  platform::TimePoint key_up{};
  platform::TimePoint key_down{};
  int attempt = 0;  // 0 for an acknowledgement or a raw line
};

struct SendLog {
  std::vector<Send> sends;
  std::vector<platform::TimePoint> time_outs;

  void Attach(control::Station& station) {
    station.Listen([this, &station](const control::StationEvent& e) {
      std::visit(
          control::Overloaded{
              [&](const control::event::SendBegins&) {
                sends.push_back({.key_up = station.io.clock.Now()});
              },
              [&](const control::event::SendEnds& ends) { sends.back().key_down = ends.key_down; },
              [&](const control::event::MessageSent& sent) { sends.back().attempt = sent.attempt; },
              [&](const control::event::TimedOut&) { time_outs.push_back(station.io.clock.Now()); },
              [](const auto&) {}},
          e);
    });
  }

  // The first send of each attempt number of the first message: its first
  // send and its counted retries.
  std::vector<Send> Counted() const {
    std::vector<Send> counted;
    for (const Send& send : sends) {
      if (send.attempt == static_cast<int>(counted.size()) + 1) counted.push_back(send);
    }
    return counted;
  }
  // The send on the line at `t` that began before it, if any.
  const Send* SendAt(platform::TimePoint t) const {
    for (const Send& send : sends) {
      if (send.key_up < t && t < send.key_down) return &send;
    }
    return nullptr;
  }
};

}  // namespace sim::testing
