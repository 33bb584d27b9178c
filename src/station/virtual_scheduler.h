#pragma once
// The virtual world's scheduler: the station slots, their services and the
// contexts they run on. virtual_world.h is the face tests use; this is what
// runs behind it. Only the running context (a station, or the test thread in
// RunUntil) touches the world.

#include <deque>
#include <map>
#include <tuple>
#include <vector>

#include "sim/air_log.h"
#include "sim/fiber.h"
#include "station/assembly.h"
#include "station/headless.h"
#include "station/virtual_world.h"

namespace station::detail {

// Thrown into a station's run when the world ends it. Not a std::exception,
// so that nothing in the engine takes it for an error of its own.
struct RunOver {};

class VirtualTickClock : public platform::TickClock {
 public:
  VirtualTickClock(VirtualScheduler& core, StationSlot& slot) : core_(core), slot_(slot) {}
  TimePoint Now() override;
  void Idle(TimePoint deadline, platform::WakeOn wake) override;

 private:
  VirtualScheduler& core_;
  StationSlot& slot_;
};

class VirtualModemClock : public sim::ModemClock {
 public:
  VirtualModemClock(VirtualScheduler& core, StationSlot& slot) : core_(core), slot_(slot) {}
  TimePoint Now() override;
  void SleepUntil(TimePoint time) override;

 private:
  VirtualScheduler& core_;
  StationSlot& slot_;
};

class VirtualKeyboard : public platform::Keyboard {
 public:
  std::string Poll() override {
    if (keys.empty()) return {};
    std::string key = std::move(keys.front());
    keys.pop_front();
    return key;
  }
  std::deque<std::string> keys;
};

enum class RunState { kWaiting, kRunning, kDone };

struct StationSlot {
  StationSlot(VirtualScheduler& scheduler, int slot_index, StationOptions station_options,
              std::uint64_t seed);

  VirtualScheduler& core;
  const int index;
  const StationOptions options;

  VirtualTickClock clock;
  VirtualModemClock modem_clock;
  VirtualKeyboard keyboard;
  CountingSound sound;
  sim::SimModem modem;
  Assembly assembly;
  control::Station& station;

  // Scheduling.
  std::unique_ptr<sim::detail::Fiber> fiber;
  RunState run = RunState::kWaiting;
  TimePoint deadline{};
  platform::WakeOn wake{};
  bool interruptible = false;
  bool woken = false;
  // The modem's NextChange(), while nothing has touched it since: only the
  // station itself (before it waits), the air (Hear) and Update change it.
  TimePoint modem_change{};
  bool modem_change_known = false;
  TimePoint spin_at{};
  long spins = 0;

  // Outcome.
  bool ended = false;
  std::optional<control::StartupOutcome> outcome;
  std::string failure;
  bool failure_reported = false;
};

// The scheduler has no context of its own: whoever runs and is about to wait
// (a station idling, or RunUntil) works out who runs next and switches
// straight to it, or goes on when that is itself. So a station woken byte
// after byte, while the other waits in a write, runs without a single switch.
class VirtualScheduler : public sim::AirSink {
 public:
  explicit VirtualScheduler(std::uint64_t world_seed) : seed(world_seed) {}

  // AirSink: one channel, every other station hears.
  void Transmit(const sim::AirEvent& event) override;

  // Called by the running station: returns at `deadline`
  // or, when `interruptible`, once something in `wake` is ready.
  void Wait(StationSlot& slot, TimePoint deadline, platform::WakeOn wake, bool interruptible);

  // The test thread's side.
  void RunUntil(TimePoint time);
  void Stop();
  // A station's whole run; returns the context to go on with.
  sim::detail::Fiber& StationMain(StationSlot& slot);

  static constexpr int kScheduler = -1;  // the test thread, as a party
  const std::uint64_t seed;
  sim::detail::Fiber scheduler;
  bool stopping = false;
  TimePoint now{};
  TimePoint until{};  // the end of the current RunUntil
  std::vector<std::unique_ptr<VirtualStation>> stations;
  // Keys of the scenario, by (time, station, order given).
  std::map<std::tuple<TimePoint, int, std::uint64_t>, std::string> keys;
  std::uint64_t key_count = 0;
  sim::AirLogBuilder log_builder;
  std::vector<sim::Transmission> air_log;
  std::size_t air_log_kept = 0;  // 0: all
  std::function<void(const sim::Transmission&)> on_transmission;

 private:
  // Runs the world on from the running party `me` until `me` may go on.
  void Continue(int me);
  // Who runs next: a woken station, or the test thread once the run is over.
  int PickNext();
  TimePoint NextEventTime();
  void Apply(TimePoint time);
  void Log(sim::Transmission transmission);
  sim::detail::Fiber& FiberOf(int party);
  void ThrowFailures();

  std::deque<int> run_queue_;         // stations woken at `now`, in station order
  std::vector<char> woken_by_apply_;  // Apply's, kept to save an allocation a round
  bool failure_pending_ = false;
  std::string world_failure_;
  long rounds_at_now_ = 0;
  TimePoint rounds_time_{};
};

}  // namespace station::detail
