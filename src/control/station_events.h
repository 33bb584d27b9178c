#pragma once
// What a station tells those who watch it: the statistics, the traffic log,
// the simulator's echo habit, invariant checks and tests. Each event is a small
// type; a listener gets them all, in the order they happen, and picks what it
// needs with std::visit or On<Event>(). Listeners only watch: the engine reads
// no answer, and a listener must not change the station (to act, it posts work
// with Station::Post). Texts and bytes in an event are valid only during the call.

#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>

#include "platform/time.h"

namespace control {

// What became of a complete data frame with this station's receiver.
enum class FrameOutcome : std::uint8_t {
  kShown,     // good check bytes, shown
  kRepeat,    // good check bytes, acknowledged, but the same sequence byte as the last shown
  kBadCheck,  // check bytes that do not match the text: neither acknowledged nor shown
};

// What a transmission of the queue's current entry carried.
enum class SendKind : std::uint8_t {
  kFrame,   // a data frame in Filtered mode
  kLine,    // a line in Unfiltered mode
  kBeacon,  // the beacon's frame
};

namespace event {

// A composed message was queued with sequence byte `sequence` (Filtered mode).
struct MessageQueued {
  int sequence = 0;
  std::string_view text;
};
// A composed message was refused with a notice (no check bytes fit, queue full).
struct MessageRefused {};
// A transmission of the queue's current entry has ended; `bytes` without the
// final carriage return; `attempt` 1 to 5 (the attempt the status line showed).
struct MessageSent {
  SendKind kind = SendKind::kFrame;
  std::string_view bytes;
  int attempt = 1;
};
// An acknowledgement arrived; `attempt` is the attempt of the message in flight.
struct AckReceived {
  int attempt = 1;
};
// A complete data frame was handled; `text` as received, carriage returns kept.
struct FrameReceived {
  FrameOutcome outcome = FrameOutcome::kBadCheck;
  int sequence = 0;
  std::string_view text;
};
// A received text has been shown in the receive window (carriage returns removed).
struct TextShown {
  std::string_view text;
};
// Bytes have been read from the port, in either mode.
struct BytesReceived {
  std::string_view bytes;
};
// The main loop found DSR changed since it last looked (off: another station's carrier).
struct DsrChanged {
  bool on = false;
};
// Five transmissions went unanswered: the queue was dropped.
struct TimedOut {};
struct ModeChanged {
  bool filtered = true;
};
struct BeaconChanged {
  bool on = false;
};
// A keyed send begins (RTS on) and ends (RTS off again). SendEnds comes once
// the port is open for receiving again; `key_down` is when RTS went off.
struct SendBegins {};
struct SendEnds {
  platform::TimePoint key_down{};
};

}  // namespace event

using StationEvent =
    std::variant<event::MessageQueued, event::MessageRefused, event::MessageSent,
                 event::AckReceived, event::FrameReceived, event::TextShown, event::BytesReceived,
                 event::DsrChanged, event::TimedOut, event::ModeChanged, event::BeaconChanged,
                 event::SendBegins, event::SendEnds>;

using Listener = std::function<void(const StationEvent&)>;

// A listener for one kind of event: On<event::TextShown>([](const auto& e) { ... }).
template <typename Event, typename F>
Listener On(F f) {
  return [f = std::move(f)](const StationEvent& e) {
    if (const auto* wanted = std::get_if<Event>(&e)) f(*wanted);
  };
}

// std::visit with a lambda for each event kind: std::visit(Overloaded{...}, e).
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace control
