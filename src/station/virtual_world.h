#pragma once
// Complete stations on one simulated channel, on virtual time, in one process.
//
// Each station runs the program's own engine (control::Startup, then
// control::MainLoopEntry) on a context of its own (sim/fiber.h: a stack on
// the test's thread, or a thread where that switch is not built), and only
// one runs at a time: everyone else waits in TickClock::Idle or in a modem
// write. Time moves on only when all stations wait. The world then takes the
// earliest of: a station's deadline, a change at a modem (a byte delivered,
// DSR changing), a key of the scenario; sets now to it and wakes the stations
// it concerns, in the order they were added. A key wakes a station that idles
// with WakeOn::keyboard (so does a key already waiting), a delivered byte one
// with WakeOn::serial (so do bytes already waiting), a DSR change one with
// WakeOn::dsr (so does a change not yet read by DsrIsOn): the rules of poll()
// on the real-time modem's wake-up descriptors. So one seed always gives the
// same bytes, screens and times, and simulated minutes pass in milliseconds.
// A station may change what it suffers between runs: modem().SetImpairments().
// Scripted stations (StationOptions::script) drive the modem directly; see
// tests/sim/support/script_helpers.h.
//
// A scenario:
//
//   station::VirtualWorld world(/*seed=*/7);
//   auto& a = world.AddStation("A");
//   auto& b = world.AddStation("B");
//   world.RunFor(1s);                  // both started, main screens drawn
//   world.TypeText(a, "abc\r");
//   world.RunFor(3s);
//   EXPECT_EQ(station::WindowRowText(b, 2).substr(0, 3), "abc");
//   world.AirLog();                    // every transmission, with its times
//
// Between runs the test thread may look at everything (screens, program state,
// modem lines). A station ends by control::ProgramEnd (Escape), by its script
// returning, or when the world is destroyed: its clock then throws a private
// exception into the station's run, which unwinds it, one station at a time.
// A station that fails (an exception other than ProgramEnd, or idling without
// ever waiting at one moment) makes the next RunUntil throw std::runtime_error.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/control.h"
#include "control/station.h"
#include "platform/key_codes.h"
#include "platform/services.h"
#include "sim/air.h"
#include "sim/sim_modem.h"
#include "station/assembly.h"

namespace station {

using platform::Duration;
using platform::TimePoint;

struct StationOptions {
  std::string name = "COM1";  // on the channel and in the air log
  std::string command_tail = "/1";
  sim::Impairments impairments;  // of what this station receives
  bool ignore_dsr = false;
  // Sends every text it shows back, as the echo peer does.
  bool echo = false;
  // Runs on the station before it starts (listeners, state for a test).
  std::function<void(control::Station&)> setup;
  // As a real run has them: an unattended test that types at the station, and
  // its traffic log (to `log_sink`, which must outlive the world, starting
  // with the line `log_start`).
  std::optional<TestRunOptions> test;
  platform::LineSink* log_sink = nullptr;
  std::string log_start;
  // Runs instead of the engine: a scripted station for modem tests or a
  // remote that misbehaves. The station object exists but is not started.
  std::function<void(platform::Services&)> script;
};

namespace detail {
struct StationSlot;
class VirtualScheduler;
}  // namespace detail

// A handle on one station of a world; the world owns it.
class VirtualStation {
 public:
  const std::string& name() const;
  int index() const;  // the order it was added in
  control::Station& station();
  const control::Station& station() const;
  // The station with its statistics and log.
  Assembly& assembly();
  sim::SimModem& modem();
  const sim::SimModem& modem() const;
  int beeps() const;
  // How the run ended, once it has.
  bool ended() const;                                              // by control::ProgramEnd
  std::optional<control::StartupOutcome> startup_outcome() const;  // empty for scripts
  const std::string& failure() const;                              // empty unless it failed

  explicit VirtualStation(std::unique_ptr<detail::StationSlot> slot);
  ~VirtualStation();
  detail::StationSlot& slot() { return *slot_; }

 private:
  std::unique_ptr<detail::StationSlot> slot_;
};

class VirtualWorld {
 public:
  explicit VirtualWorld(std::uint64_t seed = 1);
  ~VirtualWorld();
  VirtualWorld(const VirtualWorld&) = delete;
  VirtualWorld& operator=(const VirtualWorld&) = delete;

  // Adds a station; it starts at the current time on the next run.
  VirtualStation& AddStation(StationOptions options);
  // A station running the engine with the command tail "/1".
  VirtualStation& AddStation(std::string name);

  TimePoint Now() const;
  void RunUntil(TimePoint time);
  void RunFor(Duration duration);

  // A key as Keyboard::Poll returns it ("a", "\x1b", "\0\x3b" for F1), at now
  // or at a later `at`. Keys at one moment arrive in the order given.
  void PressKey(VirtualStation& station, std::string key);
  void PressKey(VirtualStation& station, std::string key, TimePoint at);
  // Each byte of `text` as a key of its own ("\r" is Enter).
  void TypeText(VirtualStation& station, std::string_view text);
  void TypeText(VirtualStation& station, std::string_view text, TimePoint at);

  // Every completed transmission on the channel, in the order they ended
  // (key-down, or the transmit time-out of a station that stays keyed);
  // only the most recent `count` or more once KeepAirLog(count) was called
  // (for runs of simulated days).
  const std::vector<sim::Transmission>& AirLog() const;
  void KeepAirLog(std::size_t count);
  // Called with each transmission as it joins the air log (a study's channel
  // figures, with KeepAirLog(1) for runs of simulated days).
  void OnTransmission(std::function<void(const sim::Transmission&)> listener);

  // Ends every station (also done by the destructor).
  void Stop();

 private:
  std::unique_ptr<detail::VirtualScheduler> core_;
};

// Keys.
using platform::keys::kEnter;
using platform::keys::kEscape;
using platform::keys::kF1;
using platform::keys::kF2;
using platform::keys::kF3;
using platform::keys::kF4;

// The 80 characters of screen row `screen_row` (1 to 25), each cell's byte as
// a plain char.
std::string WindowRowText(const VirtualStation& station, int screen_row);
// Row 1: the status line.
std::string StatusLine(const VirtualStation& station);

}  // namespace station
