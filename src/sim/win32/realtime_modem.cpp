/*
 * Puts a simulated modem on a channel and drives it from a worker thread. The thread waits for
 * datagrams, the link's next due time or the stop event, and gives the link a turn after each wake
 * that is not a stop. The destructor leaves the channel first, while socket and thread still run,
 * then stops and joins the thread.
 */
#include "sim/win32/realtime_modem.h"

#include <windows.h>

#include <thread>

#include "sim/win32/channel_socket.h"
#include "sim/win32/event_flag.h"
#include "sim/win32/steady_modem_clock.h"

namespace sim {

// link is built from the clock, socket and flags, so it is declared after them and destroyed
// before them. The thread starts in the constructor body, when all of them exist.
struct RealTimeModem::Impl {
  explicit Impl(const SimStationOptions& options)
      : socket(options.channel, options.station), link(options, clock, socket, serial, dsr) {
    thread = std::thread([this] { Run(); });
  }

  // Takes in the channel and wakes at every change until stopped.
  void Run() {
    const HANDLE handles[2] = {socket.event(), stop.handle()};
    for (;;) {
      const TimePoint next = link.NextWake();
      const DWORD ms = next == platform::kNever ? INFINITE : WaitMs(next - clock.Now());
      // With both handles signalled the lower index is reported, so waiting datagrams get a turn
      // before the stop is seen.
      if (WaitForMultipleObjects(2, handles, FALSE, ms) == WAIT_OBJECT_0 + 1) return;
      link.Turn();
    }
  }

  SteadyModemClock clock;
  ChannelSocket socket;
  EventFlag serial{"received bytes"};
  EventFlag dsr{"DSR changes"};
  EventFlag stop{"stopping the modem"};
  ChannelModem link;
  std::thread thread;
};

RealTimeModem::RealTimeModem(const SimStationOptions& options)
    : impl_(std::make_unique<Impl>(options)) {}

RealTimeModem::~RealTimeModem() {
  impl_->link.Leave();
  impl_->stop.Raise();
  impl_->thread.join();
}

SimModem& RealTimeModem::modem() {
  return impl_->link.modem();
}
void* RealTimeModem::serial_wake_handle() const {
  return impl_->serial.handle();
}
void* RealTimeModem::dsr_wake_handle() const {
  return impl_->dsr.handle();
}
std::uint64_t RealTimeModem::DroppedDatagrams() const {
  return impl_->link.DroppedDatagrams();
}

std::uint64_t SeedFromClock() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t wall =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // The process id, mixed in from bit 40, separates the seeds of processes that read equal clocks,
  // as long as their ids differ in the low 24 bits.
  return wall ^ static_cast<std::uint64_t>(counter.QuadPart) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
}

}  // namespace sim
