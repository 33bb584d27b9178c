#pragma once
// An unattended link test: types numbered test messages into a station as an
// operator would, one key a poll of the keyboard, so every rule of typing,
// queueing and sending applies to them as to typed ones.
//
// A message is typed when the one before it is done: acknowledged, timed out or
// refused (Filtered mode; the queue is empty again), or gone out (Unfiltered
// mode), and not before `gap` after that and after the last byte received (the
// other station's echo or its own message: typing into a reception would cost
// it, as a send discards what was not read yet); never in Beacon mode, on the help
// page, or into a message the operator has begun. After the last one is done
// the typist presses Escape. The operator's own keys come first.
//
// The typist decorates the clock too: a station idling for keys wakes when the
// next message is due, as it would for a key pressed then.

#include <functional>
#include <string>

#include "control/station.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace station {

struct TestRunOptions {
  int count = 0;    // messages, 1 to 9999
  int length = 40;  // of the fixed text after the number, 1 to 127
  platform::Duration gap = std::chrono::seconds(1);
  // When set, each message's gap is drawn from it instead (a study's operators).
  std::function<platform::Duration()> draw_gap = nullptr;
  // Escape after the last one; a station of a study stays on the air instead,
  // acknowledging the others.
  bool escape_at_end = true;
  // Waits `gap` after the last byte received too; a study's operators type
  // whatever they hear, so that the load offered is the one asked for.
  bool wait_for_quiet = true;
};

// "TEST 0001/0100 " and `length` characters of the fixed text, cut at the 128
// characters a message can have.
std::string TestMessageText(int number, int count, int length);

class TestTypist {
 public:
  TestTypist(platform::Keyboard& keys, platform::TickClock& clock, TestRunOptions options);
  TestTypist(const TestTypist&) = delete;
  TestTypist& operator=(const TestTypist&) = delete;

  // The station typed into, once it exists; adds an observer.
  void Watch(control::Station& station);

  platform::Keyboard& keyboard() { return keyboard_; }
  platform::TickClock& clock() { return clock_; }
  int done() const { return done_; }
  bool finished() const { return done_ == options_.count; }

 private:
  class Keys final : public platform::Keyboard {
   public:
    explicit Keys(TestTypist& typist) : typist_(typist) {}
    std::string Poll() override;

   private:
    TestTypist& typist_;
  };
  class Clock final : public platform::TickClock {
   public:
    explicit Clock(TestTypist& typist) : typist_(typist) {}
    platform::TimePoint Now() override { return typist_.inner_clock_.Now(); }
    void Idle(platform::TimePoint deadline, platform::WakeOn wake) override;

   private:
    TestTypist& typist_;
  };

  bool StationReady() const;
  bool MessageDone() const;
  // Moves on to the next message when the one in flight is done.
  void Update(platform::TimePoint now);

  platform::Keyboard& inner_keys_;
  platform::TickClock& inner_clock_;
  TestRunOptions options_;
  Keys keyboard_{*this};
  Clock clock_{*this};
  const control::ProgramState* state_ = nullptr;

  enum class Phase { kNotStarted, kWaiting, kTyping, kInFlight, kFinished };
  Phase phase_ = Phase::kNotStarted;
  platform::Duration NextGap();

  platform::TimePoint due_{};
  platform::Duration gap_{};  // of the message now waiting
  platform::TimePoint last_received_{};
  std::string pending_;  // keys of the message being typed
  int done_ = 0;
};

}  // namespace station
