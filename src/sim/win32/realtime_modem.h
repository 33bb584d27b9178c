#pragma once
// A simulated KM-450 on real time, on a channel between processes (Windows):
// the model of sim/sim_modem.h, a UDP channel socket, and a thread that takes
// in the channel and wakes the station through events it can wait on.

#include <cstdint>
#include <memory>

#include "sim/channel_modem.h"

namespace sim {

class RealTimeModem {
 public:
  // Joins the channel. Throws platform::PlatformError (directory, socket, name
  // in use) or std::invalid_argument (invalid names).
  explicit RealTimeModem(const SimStationOptions& options);
  // Unkeys the radio if it is still keyed, leaves the channel.
  ~RealTimeModem();
  RealTimeModem(const RealTimeModem&) = delete;
  RealTimeModem& operator=(const RealTimeModem&) = delete;

  SimModem& modem();
  platform::SerialPort& port() { return modem(); }
  // Events signalled while received bytes wait and when DSR has changed.
  void* serial_wake_handle() const;
  void* dsr_wake_handle() const;
  // Datagrams not taken in: not an air event, timed far off, or beyond bounds.
  std::uint64_t DroppedDatagrams() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

std::uint64_t SeedFromClock();

}  // namespace sim
