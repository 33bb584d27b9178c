#pragma once
// Inside the virtual world: the baton, the station slots and their services.
// Only the holder of the baton (a station thread, or the scheduler in RunUntil)
// touches the world; the mutex only hands the baton over.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/sim/air_log.h"
#include "platform/sim/headless.h"
#include "platform/sim/virtual_world.h"

namespace sim::detail {

// Thrown into a station's thread when the world ends it. Not a std::exception,
// so that nothing in the engine takes it for an error of its own.
struct RunOver {};

class VirtualTickClock : public platform::TickClock {
 public:
  VirtualTickClock(WorldCore& core, StationSlot& slot) : core_(core), slot_(slot) {}
  TimePoint Now() override;
  void Idle(TimePoint deadline, platform::WakeOn wake) override;

 private:
  WorldCore& core_;
  StationSlot& slot_;
};

class VirtualModemClock : public ModemClock {
 public:
  VirtualModemClock(WorldCore& core, StationSlot& slot) : core_(core), slot_(slot) {}
  TimePoint Now() override;
  void SleepUntil(TimePoint time) override;

 private:
  WorldCore& core_;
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

class NoStopSignal : public platform::StopSignal {
 public:
  bool Requested() override { return false; }
};

enum class RunState { kWaiting, kRunning, kDone };

struct StationSlot {
  StationSlot(WorldCore& core, int index, StationSpec spec, std::uint64_t seed);

  WorldCore& core;
  const int index;
  const StationSpec spec;

  VirtualTickClock clock;
  VirtualModemClock modem_clock;
  VirtualKeyboard keyboard;
  HeadlessPresenter presenter;
  CountingSound sound;
  NoStopSignal stop;
  AllPortsPresent presence;
  SimModem modem;
  platform::Services services;
  control::Station station;

  // Scheduling.
  std::condition_variable cv;
  RunState run = RunState::kWaiting;
  TimePoint deadline{};
  platform::WakeOn wake{};
  bool interruptible = false;
  bool woken = false;
  TimePoint spin_at{};
  long spins = 0;
  std::thread thread;

  // Outcome.
  bool ended = false;
  std::optional<control::StartupOutcome> outcome;
  std::string failure;
  bool failure_reported = false;
};

class WorldCore : public AirSink {
 public:
  explicit WorldCore(std::uint64_t seed) : seed(seed) {}

  // AirSink: one channel, every other station hears.
  void Transmit(const AirEvent& event) override;

  // Called by a station's thread that holds the baton: returns at `deadline`
  // or, when `interruptible`, once something in `wake` is ready.
  void Wait(StationSlot& slot, TimePoint deadline, platform::WakeOn wake, bool interruptible);

  // The scheduler's side.
  void RunUntil(TimePoint time);
  void Stop();
  void StationMain(StationSlot& slot);

  const std::uint64_t seed;
  std::mutex mutex;
  std::condition_variable scheduler_cv;
  int holder = -1;  // the station holding the baton, -1 the scheduler
  bool stopping = false;
  TimePoint now{};
  std::vector<std::unique_ptr<VirtualStation>> stations;
  // Keys of the scenario, by (time, station, order given).
  std::map<std::tuple<TimePoint, int, std::uint64_t>, std::string> keys;
  std::uint64_t key_count = 0;
  AirLogBuilder log_builder;
  std::vector<Transmission> air_log;

 private:
  TimePoint NextEventTime();
  void Apply(TimePoint time);
  void Hand(StationSlot& slot);  // gives the baton and waits for it back
  void ThrowFailures();
};

}  // namespace sim::detail
