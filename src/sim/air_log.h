#pragma once
// Air events gathered into whole transmissions, and the monitor's line for one.

#include <map>
#include <optional>
#include <string>

#include "sim/air.h"

namespace sim {

class AirLogBuilder {
 public:
  // Takes the next event of any station; returns the transmission that a
  // key-down completes. Bytes and key-downs without a key-up seen before (a
  // monitor that started in the middle) are dropped.
  std::optional<Transmission> Add(const AirEvent& event);

 private:
  std::map<std::string, Transmission> open_;
};

// The monitor's line for one transmission (platform/monitor_line.h), without a
// line end: "12.345 COM1@4711 lead=494 data=83 tail=275 bytes=10: AA 55 ...".
std::string FormatMonitorLine(const Transmission& transmission, TimePoint origin);

}  // namespace sim
