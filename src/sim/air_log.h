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
  // Transmissions open at once; a key-up beyond them is dropped. Room for a
  // channel of a hundred stations that all acknowledge one frame.
  static constexpr std::size_t kMaxOpen = 256;

  // Takes the next event of any station (times within kAirEventWindow of
  // each other); returns the transmission that a
  // key-down completes. Bytes and key-downs without a key-up seen before (a
  // monitor that started in the middle) are dropped. Bytes that had not ended
  // when the carrier dropped were never received: they are not counted, nor
  // are bytes after the transmit time-out. Transmissions come out in the
  // order of their key-downs (RTS off), whenever the carrier dropped.
  std::optional<Transmission> Add(const AirEvent& event);
  // The transmissions whose time-out has passed by `now` with no key-down
  // (their station hangs or died keyed), ended at the time-out; a key-down
  // that comes later is dropped.
  std::vector<Transmission> Expire(TimePoint now);
  // When Expire will next have one; kNever when none is open.
  TimePoint NextExpiry() const;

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
// The monitor's line when events of a station were missed on the way, so that
// a transmission it shows cut short or too long is not taken at its word:
// "12.345 COM1@4711 missed=3".
std::string FormatMissedLine(const std::string& station, std::uint32_t missed, TimePoint at,
                             TimePoint origin);

}  // namespace sim
