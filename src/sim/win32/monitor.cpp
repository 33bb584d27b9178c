/*
 * Follows a channel without sending on it and turns its datagrams into text lines. Each datagram
 * is decoded, checked for age, noted for sequence gaps and added to a log builder, which hands
 * back a transmission when an event completes it. Those left open too long come out through
 * Expire. A failed write ends the run.
 */
#include "sim/win32/monitor.h"

#include <windows.h>

#include "sim/air_log.h"
#include "sim/sequence_gaps.h"
#include "sim/win32/channel_socket.h"
#include "sim/win32/steady_modem_clock.h"
#include "sim/wire.h"

namespace sim {

namespace {

// Datagrams taken in between two looks at the stop request.
constexpr int kDatagramsPerTurn = 64;

}  // namespace

int RunMonitor(const std::string& channel, std::ostream& out, platform::StopSignal& stop,
               std::string_view date) {
  // The process id lets several monitors share a channel, since a name held by a live station is
  // refused.
  ChannelSocket socket(channel, "monitor@" + std::to_string(GetCurrentProcessId()));
  const TimePoint origin = SteadyNow();
  // A stream that fails has lost its reader (a closed pipe): the monitor ends.
  auto write = [&out](const std::string& line) { return bool(out << line << '\n' << std::flush); };
  if (!write("0.000 monitor channel=" + channel + " date=" + std::string(date))) return 0;
  AirLogBuilder builder;
  auto print = [&](const Transmission& t) { return write(FormatMonitorLine(t, origin)); };
  SequenceGaps gaps;
  auto write_missed = [&](const std::string& station, std::uint32_t missed) {
    return write(FormatMissedLine(station, missed, SteadyNow(), origin));
  };
  while (!stop.Requested()) {
    if (WaitForSingleObject(socket.event(), 100) == WAIT_OBJECT_0) {
      for (int i = 0; i < kDatagramsPerTurn; ++i) {
        auto datagram = socket.Receive();
        if (!datagram) break;
        auto event = DecodeAirEvent(*datagram);
        if (!event || !WithinWindow(event->time, SteadyNow(), kAirEventWindow)) continue;
        // The gap is written before the event that revealed it is added, so its line precedes a
        // transmission that event completes.
        if (const std::uint32_t missed = gaps.Note(event->station, event->sequence);
            missed != 0 && !write_missed(event->station, missed)) {
          return 0;
        }
        if (auto done = builder.Add(*event); done && !print(*done)) return 0;
      }
    }
    // Runs after a timed-out wait too, so a silent channel still gets its overdue lines.
    for (const Transmission& t : builder.Expire(SteadyNow())) {
      if (!print(t)) return 0;
    }
  }
  return 0;
}

}  // namespace sim
