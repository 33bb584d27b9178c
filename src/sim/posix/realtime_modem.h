#pragma once
// The simulated modem on real time, joined to a channel between processes.
//
// The modem's own clock is CLOCK_MONOTONIC, the same for every process, and
// air events travel as datagrams (ChannelSocket). A thread of its own takes in
// the other stations' events and wakes at each moment something changes for
// the station: a byte delivered, DSR going off or, kDsrHoldTime after the last
// carrier, on again. So DSR needs no polling (DsrNeedsPolling() is false) and
// no timer descriptor: two event flags (event_flag.h) tell a poll() what changed.
//
//   serial_wake_fd()  readable while received bytes wait to be read
//   dsr_wake_fd()     readable from a change of DSR until DsrIsOn() is called
//
// main passes them to PollClock::SetSerialFd / SetDsrFd. Leave the DSR one out
// with --ignore-dsr: then nobody reads DSR and it would stay readable.

#include <signal.h>

#include <cstdint>
#include <memory>

#include "platform/stop_signal.h"
#include "sim/channel_modem.h"

namespace sim {

// When `stop` is set, a write ends early once it asks the program to end: the
// rest is not sent and the radio drops at once. The write sleeps with
// `wait_mask` as the signal mask, so that the stop signals reach it.
struct WriteStop {
  platform::StopSignal* stop = nullptr;
  sigset_t wait_mask{};
};

class RealTimeModem {
 public:
  // Joins the channel. Throws platform::PlatformError (directory, socket, name
  // in use) or std::invalid_argument (invalid names).
  explicit RealTimeModem(const SimStationOptions& options, const WriteStop& write_stop = {});
  // Unkeys the radio if it is still keyed, leaves the channel, removes the socket.
  ~RealTimeModem();
  RealTimeModem(const RealTimeModem&) = delete;
  RealTimeModem& operator=(const RealTimeModem&) = delete;

  SimModem& modem();
  platform::SerialPort& port() { return modem(); }
  int serial_wake_fd() const;
  int dsr_wake_fd() const;
  // Datagrams not taken in: not an air event, timed far off, or beyond bounds.
  std::uint64_t DroppedDatagrams() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A seed for the random draws when none is given: from the clock.
std::uint64_t SeedFromClock();

}  // namespace sim
