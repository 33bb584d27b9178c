/*
 * Runs a channel modem on a background thread. The thread sleeps until a datagram arrives, the
 * stop flag is raised or the link's next wake time comes, and then gives the link a turn. The link
 * is also handed the two flags whose descriptors the station's clock polls.
 */
#include "sim/posix/realtime_modem.h"

#include <poll.h>
#include <unistd.h>

#include <thread>

#include "sim/posix/channel_socket.h"
#include "sim/posix/event_flag.h"
#include "sim/posix/monotonic_modem_clock.h"

namespace sim {

struct RealTimeModem::Impl {
  Impl(const SimStationOptions& options, const WriteStop& write_stop)
      : clock(write_stop.stop, write_stop.wait_mask),
        socket(options.channel, options.station),
        link(options, clock, socket, serial, dsr) {
    // Started in the body, when every member that Run uses has been built.
    thread = std::thread([this] { Run(); });
  }

  // Takes in the channel and wakes at every change until stopped.
  void Run() {
    for (;;) {
      pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
      const TimePoint next = link.NextWake();
      timespec timeout{};
      if (next != platform::kNever) timeout = ToTimespec(next - clock.Now());
      ::ppoll(fds, 2, next == platform::kNever ? nullptr : &timeout, nullptr);
      // Nobody lowers `stop`, so a Raise during Turn is still seen at the next poll.
      if (fds[1].revents != 0) return;
      link.Turn();
    }
  }

  MonotonicModemClock clock;
  ChannelSocket socket;
  EventFlag serial{"received bytes"};
  EventFlag dsr{"DSR changes"};
  EventFlag stop{"stopping the modem"};
  // Declared after the clock, socket and flags it is given, so it is destroyed before them.
  ChannelModem link;
  std::thread thread;
};

RealTimeModem::RealTimeModem(const SimStationOptions& options, const WriteStop& write_stop)
    : impl_(std::make_unique<Impl>(options, write_stop)) {}

RealTimeModem::~RealTimeModem() {
  // The link leaves while the socket is still open; the join must come before the members go, as
  // Run uses them.
  impl_->link.Leave();
  impl_->stop.Raise();
  impl_->thread.join();
}

SimModem& RealTimeModem::modem() {
  return impl_->link.modem();
}
int RealTimeModem::serial_wake_fd() const {
  return impl_->serial.fd();
}
int RealTimeModem::dsr_wake_fd() const {
  return impl_->dsr.fd();
}
std::uint64_t RealTimeModem::DroppedDatagrams() const {
  return impl_->link.DroppedDatagrams();
}

std::uint64_t SeedFromClock() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // The process id goes in from bit 40 up, so that two processes started at the same instant still
  // draw different seeds.
  return (static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL +
          static_cast<std::uint64_t>(ts.tv_nsec)) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

}  // namespace sim
