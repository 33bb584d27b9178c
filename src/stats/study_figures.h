#pragma once
// The figures of a link study: for each point of a sweep (or the one point),
// the setting it ran with, every station's run figures and the channel's; the
// summary of a point; the table for standard output and the JSON document.
// Pure data and text: the virtual world that fills them is in sim/study.h.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "stats/run_stats.h"

namespace stats {

// What a sweep varies; kNone for a study of one point.
enum class SweptValue { kNone, kStations, kLoss, kGap };

struct StudySetting {
  int stations = 2;
  int messages = 20;  // each station's
  int length = 40;
  double gap_seconds = 30;  // mean of the exponential gaps between a station's messages
  bool beacon = false;      // beacon stations instead of test messages
  double loss_percent = 0;
  double bit_error_rate = 0;
  double duration_seconds = 3600;  // simulated; the limit of a point
  std::uint64_t seed = 1;          // the point's own, derived from the study's
};

// The channel as the air log shows it.
struct ChannelFigures {
  Duration busy{};        // some carrier up (key-up to key-down)
  int transmissions = 0;  // completed
  int collided = 0;       // whose bytes were on the air with another's bytes
  // Air events a station's simulated radio could not take in (beyond the
  // bounds of what it keeps): the figures of such a point are not the radio's.
  std::uint64_t dropped_events = 0;
};

struct StationFigures {
  std::string name;  // as the simulator names it
  RunStats run;
};

struct StudyPoint {
  StudySetting setting;
  Duration simulated{};  // until every station's messages were done, or the limit
  std::vector<StationFigures> stations;
  ChannelFigures channel;
};

struct Study {
  SweptValue swept = SweptValue::kNone;
  std::uint64_t seed = 1;  // the study's
  std::vector<StudyPoint> points;
};

// A point's figures over all its stations.
struct PointSummary {
  int queued = 0;
  int acked = 0;
  int timed_out = 0;
  std::optional<double> delivery_percent;      // acknowledged of those queued
  std::optional<double> attempts_per_message;  // of those acknowledged
  std::optional<Duration> rtt_median;
  std::optional<Duration> rtt_p95;
  double occupancy_percent = 0;  // of the simulated time
  int collided = 0;
  int transmissions = 0;
  int beacons = 0;
  int shown = 0;
};

PointSummary Summarize(const StudyPoint& point);

// "stations", "loss", "gap", or "" for kNone.
std::string SweptName(SweptValue swept);
// The swept value of a point, for a table's first column and a plot's axis.
double SweptValueOf(SweptValue swept, const StudySetting& setting);

// The channel table, one row a point, then each point's stations; lines end in "\n".
std::string FormatStudyTable(const Study& study);

nlohmann::json StudyJson(const Study& study);

}  // namespace stats
