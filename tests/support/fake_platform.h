#pragma once
// One station on virtual time against a scripted world: keys and received
// chunks at given moments, a port that records every line change and write
// with its time, DSR as a script. Everything is decided before the run, then
// the station runs until a time limit and the test reads what happened.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control/control.h"
#include "station/assembly.h"

namespace fake {

using platform::Duration;
using platform::TimePoint;
using namespace std::chrono_literals;

// Thrown into the station when the scripted run is over.
struct RunOver {};

inline TimePoint Ticks(double ticks) {
  return TimePoint{static_cast<std::int64_t>(ticks * 1e9 / platform::kTicksPerSecond)};
}

struct Scheduled {
  TimePoint at;
  std::string data;
};

class World;

class Clock : public platform::TickClock {
 public:
  explicit Clock(World& world) : world_(world) {}
  TimePoint Now() override { return now; }
  void Idle(TimePoint deadline, platform::WakeOn wake) override;
  void Advance(Duration d);
  TimePoint now{};

 private:
  World& world_;
};

class Keyboard : public platform::Keyboard {
 public:
  explicit Keyboard(Clock& clock) : clock_(clock) {}
  std::string Poll() override {
    if (keys.empty() || keys.front().at > clock_.now) return "";
    std::string key = keys.front().data;
    keys.pop_front();
    return key;
  }
  bool Drained() const override { return keys.empty() || keys.front().at > clock_.now; }
  std::deque<Scheduled> keys;

 private:
  Clock& clock_;
};

struct PortEvent {
  enum Kind { kOpen, kClose, kWrite } kind;
  TimePoint at;
  bool dtr = false;
  bool rts = false;
  std::string bytes;  // kWrite
};

class Port : public platform::SerialPort {
 public:
  explicit Port(Clock& clock) : clock_(clock) {}
  void Open(const platform::LineSettings& settings) override {
    Deliver();
    buffer_.clear();
    dtr = true;
    rts = settings.rts_on;
    events.push_back({PortEvent::kOpen, clock_.now, dtr, rts, {}});
  }
  void Close() override {
    Deliver();
    buffer_.clear();
    dtr = rts = false;
    events.push_back({PortEvent::kClose, clock_.now, dtr, rts, {}});
  }
  std::size_t Write(std::string_view bytes) override {
    events.push_back({PortEvent::kWrite, clock_.now, dtr, rts, std::string(bytes)});
    // 1200 bit/s, ten bits a byte: the write returns when the bytes have left.
    const std::size_t sent = std::min(bytes.size(), write_cut_after);
    clock_.Advance(std::chrono::nanoseconds(static_cast<std::int64_t>(sent) * 8'333'333));
    return sent;
  }
  // A write stops after this many bytes, as a stop request cuts it short.
  std::size_t write_cut_after = SIZE_MAX;
  std::size_t BytesWaiting() override {
    ++looks;
    Deliver();
    return buffer_.size();
  }
  int looks = 0;  // calls of BytesWaiting()
  std::string Read(std::size_t count) override {
    Deliver();
    std::string out = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return out;
  }
  // Bytes that are there now, after everything scheduled before now: what
  // ReceiveAt(now) gives, without keeping a copy until the next read.
  void Arrive(std::string_view bytes) {
    Deliver();
    buffer_ += bytes;
  }
  bool DsrIsOn() override { return dsr ? dsr(clock_.now) : true; }
  bool DsrNeedsPolling() const override { return dsr_needs_polling; }
  std::string Describe() const override { return "fake port"; }

  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (e.kind == PortEvent::kWrite) out.push_back(e.bytes);
    }
    return out;
  }
  std::vector<TimePoint> WriteTimes() const {
    std::vector<TimePoint> out;
    for (const auto& e : events) {
      if (e.kind == PortEvent::kWrite) out.push_back(e.at);
    }
    return out;
  }

  std::deque<Scheduled> incoming;
  std::function<bool(TimePoint)> dsr;
  // A real device: a change of DSR cannot wake the clock, only looking again does.
  bool dsr_needs_polling = false;
  std::vector<PortEvent> events;
  bool dtr = false;
  bool rts = false;

 private:
  void Deliver() {
    while (!incoming.empty() && incoming.front().at <= clock_.now) {
      buffer_ += incoming.front().data;
      incoming.pop_front();
    }
  }
  Clock& clock_;
  std::string buffer_;
};

// Records what the status line said, each time it changed, and when.
class Presenter : public platform::Presenter {
 public:
  explicit Presenter(Clock& clock) : clock_(clock) {}
  void Present(const platform::VideoMemory& video, const platform::TextConsole&) override {
    std::string row = video.RowText(1);
    if (status_history.empty() || status_history.back().second != row) {
      status_history.emplace_back(clock_.now, row);
    }
    std::string first_tx_row(80, ' ');
    for (int c = 1; c <= 80; ++c) {
      first_tx_row[static_cast<std::size_t>(c - 1)] =
          static_cast<char>(platform::CellChar(video.At(15, c)));
    }
    if (tx_row_history.empty() || tx_row_history.back() != first_tx_row) {
      tx_row_history.push_back(first_tx_row);
    }
    status_attribute = platform::CellAttr(video.At(1, 1));
    if (on_present) on_present(video);
  }
  std::function<void(const platform::VideoMemory&)> on_present;
  bool SawStatus(std::string_view prefix) const {
    return std::any_of(status_history.begin(), status_history.end(),
                       [&](const auto& entry) { return entry.second.starts_with(prefix); });
  }
  std::vector<std::pair<TimePoint, std::string>> status_history;
  std::vector<std::string> tx_row_history;  // the transmit window's first row
  int status_attribute = 0;

 private:
  Clock& clock_;
};

class Sound : public platform::Sound {
 public:
  void Beep() override { ++beeps; }
  int beeps = 0;
};

class Stop : public platform::StopSignal {
 public:
  bool Requested() override { return requested; }
  bool requested = false;
};

class Presence : public platform::PortPresence {
 public:
  bool Present(int port) override { return present.count(port) > 0; }
  std::set<int> present{1, 2, 3, 4};
};

class World {
 public:
  // The station's devices: all of this world's.
  station::Devices StationDevices() {
    station::Devices devices(clock, port);
    devices.keyboard = &keyboard;
    devices.presenter = &presenter;
    devices.sound = &sound;
    devices.stop = &stop;
    devices.presence = &presence;
    return devices;
  }

  // Keys and chunks must be scheduled in time order.
  void KeyAt(TimePoint at, std::string key) { keyboard.keys.push_back({at, std::move(key)}); }
  void TypeAt(TimePoint at, std::string_view text) {
    for (char c : text) KeyAt(at, std::string(1, c));
  }
  void ReceiveAt(TimePoint at, std::string bytes) {
    port.incoming.push_back({at, std::move(bytes)});
  }

  TimePoint NextInput(platform::WakeOn wake) const {
    TimePoint next = platform::kNever;
    if (wake.keyboard && !keyboard.keys.empty()) next = std::min(next, keyboard.keys.front().at);
    if (wake.serial && !port.incoming.empty()) next = std::min(next, port.incoming.front().at);
    return next;
  }

  TimePoint stop_at = platform::kNever;
  Clock clock{*this};
  Keyboard keyboard{clock};
  Port port{clock};
  Presenter presenter{clock};
  Sound sound;
  Stop stop;
  Presence presence;
};

inline void Clock::Idle(TimePoint deadline, platform::WakeOn wake) {
  TimePoint next = std::min(deadline, world_.NextInput(wake));
  if (wake.dsr && world_.port.dsr) {
    // DSR scripts are step functions: look again every millisecond.
    next = std::min(next, now + std::chrono::milliseconds(1));
  }
  if (next >= world_.stop_at) {
    now = std::max(now, world_.stop_at);
    throw RunOver{};
  }
  now = std::max(now, next);
}

inline void Clock::Advance(Duration d) {
  now += d;
}

// A station on the fake world, assembled as every run is, started with a
// command tail and run to a time.
struct Rig {
  explicit Rig(std::string tail = "/1", bool ignore_dsr = true)
      : assembly(DescriptionOf(world, std::move(tail), ignore_dsr)), station(assembly.station()) {}

  static station::Description DescriptionOf(World& world, std::string tail, bool ignore_dsr) {
    control::StationConfig config;
    config.command_tail = std::move(tail);
    config.ignore_dsr = ignore_dsr;
    return station::Description(world.StationDevices(), std::move(config));
  }

  control::StartupOutcome Start() { return control::Startup(station); }

  // Runs the main loop until `until`; returns true if the program ended (Shutdown).
  bool RunUntil(TimePoint until) {
    world.stop_at = until;
    try {
      control::MainLoopEntry(station);
    } catch (const RunOver&) {
      return false;
    } catch (const control::ProgramEnd&) {
      return true;
    }
  }

  std::string Row(int row) const { return station.video.RowText(row); }
  // A row without its trailing blanks.
  std::string RowTrimmed(int row) const {
    std::string out = Row(row);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
  }

  World world;
  station::Assembly assembly;
  control::Station& station;
};

inline std::string F(int n) {
  return std::string{'\0', static_cast<char>(58 + n)};
}

}  // namespace fake
