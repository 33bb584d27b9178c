#include "sim/win32/monitor.h"

#include <windows.h>

#include "sim/air_log.h"
#include "sim/win32/channel_socket.h"
#include "sim/win32/steady_modem_clock.h"
#include "sim/wire.h"

namespace sim {

int RunMonitor(const std::string& channel, std::ostream& out, platform::StopSignal& stop,
               std::string_view date) {
  ChannelSocket socket(channel, "monitor@" + std::to_string(GetCurrentProcessId()));
  const TimePoint origin = SteadyNow();
  out << "0.000 monitor channel=" << channel << " date=" << date << '\n' << std::flush;
  AirLogBuilder builder;
  while (!stop.Requested()) {
    if (WaitForSingleObject(socket.event(), 100) != WAIT_OBJECT_0) continue;
    while (auto datagram = socket.Receive()) {
      auto event = DecodeAirEvent(*datagram);
      if (!event) continue;
      if (auto done = builder.Add(*event))
        out << FormatMonitorLine(*done, origin) << '\n' << std::flush;
    }
  }
  return 0;
}

}  // namespace sim
