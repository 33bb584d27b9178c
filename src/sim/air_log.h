#pragma once
// Air events gathered into whole transmissions, and the monitor's line for one.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/air.h"

namespace sim {

class AirLogBuilder {
 public:
  // Takes the next event of any station; returns the transmission that a
  // key-down completes. Bytes and key-downs without a key-up seen before (a
  // monitor that started in the middle) are dropped. Bytes that had not ended
  // when the carrier dropped were never received: they are not counted.
  std::optional<Transmission> Add(const AirEvent& event);

 private:
  struct Open {
    Transmission transmission;
    std::vector<TimePoint> byte_ends;
  };
  std::map<std::string, Open> open_;
};

// The monitor's line for one transmission (platform/monitor_line.h), without a
// line end: "12.345 COM1@4711 lead=494 data=83 tail=275 bytes=10: AA 55 ...".
std::string FormatMonitorLine(const Transmission& transmission, TimePoint origin);

}  // namespace sim
