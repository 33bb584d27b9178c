/*
 * Creates and destroys a station here, where the acknowledgement cycle that it owns is a complete
 * type.
 */
#include "control/station.h"

#include "radio/ack_cycle.h"

namespace control {

Station::Station(platform::Services& services, StationConfig station_config)
    : io(services),
      config(std::move(station_config)),
      ack_(std::make_unique<radio::AckCycle>(config.random_seed)) {}

Station::~Station() = default;

}  // namespace control
