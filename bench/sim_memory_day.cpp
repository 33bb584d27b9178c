// Memory over a simulated day: two complete stations on virtual time for 24
// simulated hours, once with A in Beacon mode (a beacon every 36 ticks, B
// showing each), once with an echo exchange (A sends a message every 10 s, B
// sends every text it shows back). Prints the heap in use (malloc's count)
// and the resident set at each simulated hour, then whether the last hour
// stays within 5 % of the first. The world keeps only the recent part of its
// air log, as a long test would.
//
//   linkchk_sim_memory_day [HOURS]     default 24
//
// Exit status 1 when a run grew by more than 5 %.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "station/virtual_world.h"

namespace {

using namespace std::chrono_literals;

constexpr double kAllowedGrowth = 0.05;

// Bytes in use from the heap proper and in blocks of their own (mmap).
long HeapKb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

long RssKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `hours` simulated hours, calling `each_hour` before each; prints a
// line per hour. True when the heap stayed flat.
template <typename EachHour>
bool Day(const char* name, station::VirtualWorld& world, int hours, EachHour each_hour) {
  std::vector<long> heap;
  for (int hour = 1; hour <= hours; ++hour) {
    each_hour();
    world.RunFor(1h);
    heap.push_back(HeapKb());
    std::printf("%s hour=%d heap_kb=%ld rss_kb=%ld transmissions_kept=%zu\n", name, hour,
                heap.back(), RssKb(), world.AirLog().size());
    std::fflush(stdout);
  }
  const long low = *std::min_element(heap.begin(), heap.end());
  const long high = *std::max_element(heap.begin(), heap.end());
  const double growth =
      static_cast<double>(heap.back() - heap.front()) / static_cast<double>(heap.front());
  const bool flat = growth <= kAllowedGrowth;
  std::printf("%s: heap %ld..%ld kB over %d hours, last hour against the first %+.1f %% (%s)\n",
              name, low, high, hours, growth * 100, flat ? "flat" : "GROWS");
  return flat;
}

}  // namespace

int main(int argc, char** argv) {
  const int hours = argc > 1 ? std::atoi(argv[1]) : 24;
  if (hours <= 0) {
    std::fprintf(stderr, "usage: %s [HOURS]\n", argv[0]);
    return 2;
  }
  bool flat = true;
  {
    station::VirtualWorld world(1);
    world.KeepAirLog(100);
    auto& a = world.AddStation("A");
    world.AddStation("B");
    world.RunFor(1s);
    world.PressKey(a, station::kF3);
    flat &= Day("beacons", world, hours, [] {});
  }
  {
    station::VirtualWorld world(2);
    world.KeepAirLog(100);
    auto& a = world.AddStation("A");
    station::StationOptions echo;
    echo.name = "B";
    station::VirtualStation* b = nullptr;
    // The echo runs on B's thread while it holds the world: typing there is safe.
    echo.setup = [&world, &b](control::Station& station) {
      station.Listen(control::On<control::event::TextShown>(
          [&world, &b](const auto& shown) { world.TypeText(*b, std::string(shown.text) + "\r"); }));
    };
    b = &world.AddStation(echo);
    world.RunFor(1s);
    int sent = 0;
    flat &= Day("echo", world, hours, [&] {
      const sim::TimePoint start = world.Now();
      for (int i = 0; i < 360; ++i) {
        world.TypeText(a, "message " + std::to_string(++sent) + " of the day\r", start + 10s * i);
      }
    });
  }
  return flat ? 0 : 1;
}
