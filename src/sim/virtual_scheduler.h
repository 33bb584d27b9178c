#pragma once
// The virtual world's scheduler: the baton, the station slots and their services.
// virtual_world.h is the face tests use; this is what runs behind it.
// Only the holder of the baton (a station thread, or the scheduler in RunUntil)
// touches the world.

#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "sim/air_log.h"
#include "sim/baton.h"
#include "sim/echo.h"
#include "sim/headless.h"
#include "sim/virtual_world.h"
#include "stats/station_assembly.h"

namespace sim::detail {

// Thrown into a station's thread when the world ends it. Not a std::exception,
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

class VirtualModemClock : public ModemClock {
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

class NoStopSignal : public platform::StopSignal {
 public:
  bool Requested() override { return false; }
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
  EchoHabit echo;
  HeadlessPresenter presenter;
  CountingSound sound;
  NoStopSignal stop;
  AllPortsPresent presence;
  SimModem modem;
  platform::Services world_services;
  stats::StationAssembly assembly;
  control::Station& station;

  // Scheduling.
  Baton::Waiter waiter;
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

// The scheduler does not run on a thread of its own: whoever holds the baton
// and is about to wait (a station idling, or RunUntil) works out who runs
// next and hands the baton straight to it, or keeps it when that is itself.
// So a station woken byte after byte, while the other waits in a write,
// runs without a single switch of threads.
class VirtualScheduler : public AirSink {
 public:
  explicit VirtualScheduler(std::uint64_t world_seed) : seed(world_seed) {}

  // AirSink: one channel, every other station hears.
  void Transmit(const AirEvent& event) override;

  // Called by a station's thread that holds the baton: returns at `deadline`
  // or, when `interruptible`, once something in `wake` is ready.
  void Wait(StationSlot& slot, TimePoint deadline, platform::WakeOn wake, bool interruptible);

  // The test thread's side.
  void RunUntil(TimePoint time);
  void Stop();
  void StationMain(StationSlot& slot);

  static constexpr int kScheduler = -1;  // the test thread, as a holder of the baton
  const std::uint64_t seed;
  Baton baton{kScheduler};
  Baton::Waiter scheduler;
  bool stopping = false;
  TimePoint now{};
  TimePoint until{};  // the end of the current RunUntil
  std::vector<std::unique_ptr<VirtualStation>> stations;
  // Keys of the scenario, by (time, station, order given).
  std::map<std::tuple<TimePoint, int, std::uint64_t>, std::string> keys;
  std::uint64_t key_count = 0;
  AirLogBuilder log_builder;
  std::vector<Transmission> air_log;
  std::size_t air_log_kept = 0;  // 0: all

 private:
  // Runs the world on from the holder `me` until `me` may go on. A finished
  // station only hands the baton on.
  void Continue(int me);
  // Who runs next: a woken station, or the test thread once the run is over.
  int PickNext();
  TimePoint NextEventTime();
  void Apply(TimePoint time);
  void Log(Transmission transmission);
  Baton::Waiter& WaiterOf(int party);
  void ThrowFailures();

  std::deque<int> run_queue_;  // stations woken at `now`, in station order
  bool failure_pending_ = false;
  std::string world_failure_;
  long rounds_at_now_ = 0;
  TimePoint rounds_time_{};
};

}  // namespace sim::detail
