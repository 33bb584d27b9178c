/*
 * Types a run of numbered messages into a station by standing in for its keyboard and clock. A
 * poll returns the operator's key if there is one, and otherwise moves a small state machine on:
 * wait out the gap, hand over the message key by key, then watch the station's queue until it is
 * empty. Idling uses the same due time, so a sleeping station polls again when a message should
 * start. Until Watch is called, only the operator's keys get through.
 */
#include "station/test_typist.h"

#include <algorithm>
#include <cstdio>

namespace station {

namespace {
constexpr std::size_t kMessageLimit = 128;  // the 128th character takes a message
constexpr std::string_view kFixedText =
    "The quick brown fox jumps over the lazy dog 0123456789 pack my box with five dozen "
    "liquor jugs ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz.";
static_assert(kFixedText.size() >= 127);
const std::string kEscape = "\x1b";
}  // namespace

std::string TestMessageText(int number, int count, int length) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "TEST %04d/%04d ", number, count);
  std::string text = prefix;
  text += kFixedText.substr(0, static_cast<std::size_t>(std::clamp(length, 1, 127)));
  // Numbers of up to four digits make a prefix of 15 characters, so a length of 113 just fills the
  // message; 127 would give 142 and loses the last 14.
  if (text.size() > kMessageLimit) text.resize(kMessageLimit);
  return text;
}

TestTypist::TestTypist(platform::Keyboard& keys, platform::TickClock& clock, TestRunOptions options)
    : inner_keys_(keys), inner_clock_(clock), options_(options) {}

void TestTypist::Watch(control::Station& station) {
  state_ = &station.state;
  station.Listen(control::On<control::event::BytesReceived>(
      [this](const auto&) { last_received_ = inner_clock_.Now(); }));
}

bool TestTypist::StationReady() const {
  const auto& s = *state_;
  return s.BeaconOn == 0 && s.HelpShown == 0 && s.QueueCount == 0 && s.TxCharCount == 0;
}

bool TestTypist::MessageDone() const {
  // Taken and then acknowledged, timed out, refused or (Unfiltered) sent: the
  // queue is empty again. Beacon mode and a mode change empty it too.
  return state_->QueueCount == 0;
}

void TestTypist::Update(platform::TimePoint now) {
  if (state_ == nullptr) return;
  switch (phase_) {
    case Phase::kNotStarted:
      phase_ = options_.count > 0 ? Phase::kWaiting : Phase::kFinished;
      due_ = now + NextGap();
      break;
    case Phase::kInFlight:
      if (!MessageDone()) break;
      ++done_;
      phase_ = finished() ? Phase::kFinished : Phase::kWaiting;
      due_ = now + NextGap();
      break;
    case Phase::kWaiting:
      // Each byte received pushes the start back: with a gap of 1 s, a message due at 11 s after a
      // byte at 10.4 s waits until 11.4 s.
      if (options_.wait_for_quiet) due_ = std::max(due_, last_received_ + gap_);
      if (now < due_ || !StationReady()) break;
      pending_ = TestMessageText(done_ + 1, options_.count, options_.length);
      // A full message is taken by its 128th character, so a Return after it would be one key too
      // many.
      if (pending_.size() < kMessageLimit) pending_ += '\r';
      phase_ = Phase::kTyping;
      break;
    case Phase::kTyping:
    case Phase::kFinished:
      break;
  }
}

platform::Duration TestTypist::NextGap() {
  gap_ = options_.draw_gap ? options_.draw_gap() : options_.gap;
  return gap_;
}

std::string TestTypist::Keys::Poll() {
  std::string key = typist_.inner_keys_.Poll();
  if (!key.empty()) return key;
  auto& t = typist_;
  t.Update(t.inner_clock_.Now());
  t.Update(t.inner_clock_.Now());  // a message done and the next one due at once
  if (t.phase_ == Phase::kFinished) return t.options_.escape_at_end ? kEscape : std::string();
  if (t.phase_ != Phase::kTyping) return {};
  key = t.pending_.substr(0, 1);
  t.pending_.erase(0, 1);
  // From the next poll on an empty queue means done, so the station must have acted on this last
  // key before it polls again.
  if (t.pending_.empty()) t.phase_ = Phase::kInFlight;
  return key;
}

void TestTypist::Clock::Idle(platform::TimePoint deadline, platform::WakeOn wake) {
  auto& t = typist_;
  // Only a wait that a key would end, and only for a message the next poll types.
  if (wake.keyboard && t.state_ != nullptr && t.phase_ == Phase::kWaiting && t.StationReady() &&
      t.due_ > t.inner_clock_.Now()) {
    // This may wake the station early, as bytes received since the last poll move due_ on only in
    // Update; it then just idles again.
    deadline = std::min(deadline, t.due_);
  }
  t.inner_clock_.Idle(deadline, wake);
}

}  // namespace station
