#include "sim/win32/realtime_modem.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "sim/win32/channel_socket.h"
#include "sim/win32/event_flag.h"
#include "sim/win32/steady_modem_clock.h"
#include "sim/wire.h"

namespace sim {

struct RealTimeModem::Parts : ModemWakeHandler {
  explicit Parts(const SimStationOptions& options)
      : socket(options.channel, options.station),
        modem(options.station, options.channel, clock, sink, options.impairments, options.seed) {
    modem.SetWakeHandler(this);
    thread = std::thread([this] { Run(); });
  }

  void InputReady(bool bytes_waiting) override { bytes_waiting ? serial.Raise() : serial.Lower(); }
  void DsrChanged() override { dsr.Raise(); }
  void DsrRead() override { dsr.Lower(); }

  // Takes in the channel and wakes at every change until stopped. Datagrams
  // are taken in slices, so that a flood never keeps the stop waiting, and
  // the stations heard keyed are looked after: one whose file has gone (killed
  // while keyed) is dropped from the channel at once.
  void Run() {
    const HANDLE handles[2] = {socket.event(), stop.handle()};
    TimePoint next_look = clock.Now();
    for (;;) {
      TimePoint next = modem.NextChange();
      const bool anyone_keyed = !modem.KeyedStations().empty();
      if (anyone_keyed) next = std::min(next, next_look);
      const DWORD ms = next == platform::kNever ? INFINITE : WaitMs(next - clock.Now());
      if (WaitForMultipleObjects(2, handles, FALSE, ms) == WAIT_OBJECT_0 + 1) return;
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
  SteadyModemClock clock;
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
void* RealTimeModem::serial_wake_handle() const {
  return parts_->serial.handle();
}
void* RealTimeModem::dsr_wake_handle() const {
  return parts_->dsr.handle();
}

std::uint64_t RealTimeModem::DroppedDatagrams() const {
  return parts_->undecodable.load() + parts_->modem.DroppedEvents();
}

std::uint64_t SeedFromClock() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t wall =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return wall ^ static_cast<std::uint64_t>(counter.QuadPart) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
}

}  // namespace sim
