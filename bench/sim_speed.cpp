// Simulation speed: how many simulated minutes of two complete stations one
// CPU second buys on virtual time. Station A sends a message every 6 s, B
// acknowledges each, as in an operator's link test.
//
//   linkchk_sim_speed [MINUTES]     default 30
//
// Prints one line: simulated_minutes=... cpu_seconds=... wall_seconds=...
// transmissions=... (CPU of the whole process).

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "station/virtual_world.h"

namespace {

using namespace std::chrono_literals;

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 30;
  if (minutes <= 0) {
    std::fprintf(stderr, "usage: %s [MINUTES]\n", argv[0]);
    return 2;
  }
  const double cpu_start = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double wall_start = Seconds(CLOCK_MONOTONIC);
  std::size_t transmissions = 0;
  {
    station::VirtualWorld world(1);
    // Counted as they end, and only the latest kept: a long run's memory stays flat.
    world.KeepAirLog(1);
    world.OnTransmission([&transmissions](const sim::Transmission&) { ++transmissions; });
    auto& a = world.AddStation("A");
    world.AddStation("B");
    world.RunFor(1s);
    // A minute's messages at a time, typed as the minute begins.
    for (int minute = 0; minute < minutes; ++minute) {
      for (int i = 0; i < 10; ++i) world.TypeText(a, "hello\r", world.Now() + 6s * i);
      world.RunFor(1min);
    }
  }
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
  const double wall = Seconds(CLOCK_MONOTONIC) - wall_start;
  std::printf("simulated_minutes=%d cpu_seconds=%.4f wall_seconds=%.4f transmissions=%zu\n",
              minutes, cpu, wall, transmissions);
  return 0;
}
