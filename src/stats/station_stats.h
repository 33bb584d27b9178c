#pragma once
// The statistics of a live station: its events turned into events for a
// Recorder. Only watches; the station runs exactly as without it.

#include <functional>

#include "control/station.h"
#include "stats/run_stats.h"

namespace stats {

// Adds the recorder to the station's listeners; those already there keep running,
// before it. Every event, once recorded, also goes to `recorded` (the log's
// writer), if set. Records the start of the run now.
// With `keyed_from_station` false the station's sends are not counted as keyed
// time: RecordKeyed is told them instead (by the log, whose moments they are).
void WatchStation(control::Station& station, Recorder& recorder,
                  std::function<void(const Event&)> recorded = {}, bool keyed_from_station = true);

// A keyed send from `key_up` to `key_down`, each to the nearest millisecond.
void RecordKeyed(Recorder& recorder, TimePoint key_up, TimePoint key_down);

// Records the end of the run now.
void EndRun(control::Station& station, Recorder& recorder);

}  // namespace stats
