#pragma once
// One point of a link study on virtual time: a channel of complete stations,
// each the whole engine in Filtered mode, typing numbered test messages with
// gaps drawn from an exponential distribution (or sending beacons), every one
// hearing, acknowledging and showing every other's. A single station gets a
// peer that only acknowledges. The point ends when every station's messages
// are done (acknowledged or timed out), or at its limit of simulated time.
//
// Everything comes from the point's seed: the same setting gives the same
// figures and the same log, byte for byte, whatever runs beside it.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/logged_port.h"
#include "platform/time.h"
#include "stats/study_figures.h"

namespace station {

struct StudyPointRun {
  stats::StudySetting setting;
  // Before each station's number: "P2." in a sweep, so that the names in one
  // log differ from point to point.
  std::string name_prefix;
  // Every station's log lines go here, each after "@NAME ", in the order
  // written; none when null. It must outlive the run.
  platform::LineSink* log = nullptr;
  // Told the simulated time now and then (a progress bar).
  std::function<void(platform::Duration simulated)> progress;
};

stats::StudyPoint RunStudyPoint(const StudyPointRun& run);

// The seed of point `index` (0, 1, ...) of a study seeded `study_seed`.
std::uint64_t StudyPointSeed(std::uint64_t study_seed, int index);

// "S01" to "S50" (as wide as `count` needs, at least two digits), after `prefix`.
std::string StudyStationName(const std::string& prefix, int number, int count);

}  // namespace station
