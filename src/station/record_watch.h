#pragma once
// The statistics of a live station: its events turned into the log's records
// for a Recorder. Only watches; the station runs exactly as without it.

#include <functional>

#include "control/station.h"
#include "stats/run_stats.h"

namespace station {

// Adds the recorder to the station's listeners; those already there keep running,
// before it. Every record, once recorded, also goes to `recorded` (the log's
// writer), if set. Records the start of the run now.
// With `keyed_from_station` false the station's sends are not counted as keyed
// time: RecordKeyed is told them instead (by the log, whose moments they are).
void WatchStation(control::Station& station, stats::Recorder& recorder,
                  std::function<void(const stats::LogRecord&)> recorded = {},
                  bool keyed_from_station = true);

// A keyed send from `key_up` to `key_down`, each to the nearest millisecond.
void RecordKeyed(stats::Recorder& recorder, platform::TimePoint key_up,
                 platform::TimePoint key_down);

// Records the end of the run now.
void EndRun(control::Station& station, stats::Recorder& recorder);

}  // namespace station
