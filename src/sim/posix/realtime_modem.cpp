#include "sim/posix/realtime_modem.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "sim/posix/channel_socket.h"
#include "sim/posix/event_flag.h"
#include "sim/posix/monotonic_modem_clock.h"
#include "sim/wire.h"

namespace sim {

struct RealTimeModem::Parts : ModemWakeHandler {
  explicit Parts(const SimStationOptions& options)
      : clock(options.stop, options.wait_mask),
        socket(options.channel, options.station),
        modem(options.station, options.channel, clock, sink, options.impairments, options.seed) {
    modem.SetWakeHandler(this);
    thread = std::thread([this] { Run(); });
  }

  void InputReady(bool bytes_waiting) override { bytes_waiting ? serial.Raise() : serial.Lower(); }
  void DsrChanged() override { dsr.Raise(); }
  void DsrRead() override { dsr.Lower(); }

  // Takes in the channel and wakes at every change until stopped. Datagrams
  // are taken in slices, so that a flood never keeps the stop waiting, and
  // the stations heard keyed are looked after: one whose socket has gone
  // (killed while keyed) is dropped from the channel at once.
  void Run() {
    TimePoint next_look = clock.Now();
    for (;;) {
      pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
      TimePoint next = modem.NextChange();
      const bool anyone_keyed = !modem.KeyedStations().empty();
      if (anyone_keyed) next = std::min(next, next_look);
      timespec timeout{};
      if (next != platform::kNever) timeout = ToTimespec(next - clock.Now());
      ::ppoll(fds, 2, next == platform::kNever ? nullptr : &timeout, nullptr);
      if (fds[1].revents != 0) return;
      for (int i = 0; i < kDatagramsPerTurn; ++i) {
        auto datagram = socket.Receive();
        if (!datagram) break;
        if (auto event = DecodeAirEvent(*datagram)) {
          modem.Hear(*event);
        } else {
          ++undecodable;
        }
      }
      const TimePoint now = clock.Now();
      if (anyone_keyed && now >= next_look) {
        for (const std::string& station : modem.KeyedStations()) {
          if (!socket.StationPresent(station)) modem.StationGone(station);
        }
        next_look = now + kLookAfterKeyed;
      } else if (!anyone_keyed) {
        next_look = now;
      }
      modem.Update(clock.Now());
    }
  }

  // Between two looks at the stop request.
  static constexpr int kDatagramsPerTurn = 64;
  // How often a station heard keyed is looked for on the channel.
  static constexpr Duration kLookAfterKeyed = std::chrono::milliseconds(100);

  std::atomic<std::uint64_t> undecodable{0};
  MonotonicModemClock clock;
  ChannelSocket socket;
  SocketAirSink sink{socket};
  EventFlag serial{"received bytes"};
  EventFlag dsr{"DSR changes"};
  EventFlag stop{"stopping the modem"};
  SimModem modem;
  std::thread thread;
};

RealTimeModem::RealTimeModem(const SimStationOptions& options)
    : parts_(std::make_unique<Parts>(options)) {}

RealTimeModem::~RealTimeModem() {
  // The radio is never left keyed on the channel.
  if (parts_->modem.IsOpen() || parts_->modem.Keyed()) parts_->modem.Close();
  parts_->modem.SetWakeHandler(nullptr);
  parts_->stop.Raise();
  parts_->thread.join();
}

SimModem& RealTimeModem::modem() {
  return parts_->modem;
}
int RealTimeModem::serial_wake_fd() const {
  return parts_->serial.fd();
}
int RealTimeModem::dsr_wake_fd() const {
  return parts_->dsr.fd();
}
std::uint64_t RealTimeModem::DroppedDatagrams() const {
  return parts_->undecodable.load() + parts_->modem.DroppedEvents();
}

std::uint64_t SeedFromClock() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL +
          static_cast<std::uint64_t>(ts.tv_nsec)) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

}  // namespace sim
