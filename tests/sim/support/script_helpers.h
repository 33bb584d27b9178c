/*
 * Builds station options whose script drives the serial port directly, with RTS as the transmit
 * key. The scripts open the port anew to change RTS and wait through the station's own clock, so
 * they advance with virtual time.
 */
#pragma once
// Scripted stations for tests of the simulated modem and channel on virtual time.

#include <string>

#include "station/virtual_world.h"

namespace sim::testing {

inline TimePoint Ms(double ms) {
  // The count is in nanoseconds: 1.5 becomes 1500000.
  return TimePoint{static_cast<std::int64_t>(ms * 1e6)};
}

inline platform::LineSettings Settings(bool rts_on) {
  platform::LineSettings settings;
  settings.rts_on = rts_on;
  return settings;
}

// Idle may return before t, hence the loop; a time already past returns at once.
inline void SleepUntil(platform::Services& io, TimePoint t) {
  while (io.clock.Now() < t) io.clock.Idle(t, {});
}

inline station::StationOptions Scripted(std::string name,
                                        std::function<void(platform::Services&)> script,
                                        Impairments impairments = {}) {
  station::StationOptions options;
  options.name = std::move(name);
  options.script = std::move(script);
  options.impairments = impairments;
  return options;
}

// Keys at `at`, writes `bytes` at `write_at`, unkeys at `down_at`.
inline station::StationOptions Sender(std::string name, TimePoint at, TimePoint write_at,
                                      std::string bytes, TimePoint down_at) {
  // Captures by value, because the script runs after this function has returned.
  return Scripted(std::move(name), [=](platform::Services& io) {
    SleepUntil(io, at);
    io.port.Open(Settings(true));
    SleepUntil(io, write_at);
    io.port.Write(bytes);
    SleepUntil(io, down_at);
    io.port.Open(Settings(false));
  });
}

// Listens and collects every byte, woken by each delivery.
inline station::StationOptions Listener(std::string name, std::string& received,
                                        Impairments impairments = {}) {
  // The caller's string is held by reference and must outlive the station's run.
  return Scripted(
      std::move(name),
      [&received](platform::Services& io) {
        io.port.Open(Settings(false));
        platform::WakeOn wake;
        wake.serial = true;
        for (;;) {
          // Waiting bytes are drained before each Idle, which has no deadline and relies on the
          // serial wake-up.
          if (std::size_t n = io.port.BytesWaiting()) received += io.port.Read(n);
          io.clock.Idle(platform::kNever, wake);
        }
      },
      impairments);
}

}  // namespace sim::testing
