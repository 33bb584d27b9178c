#include "sim/posix/monitor.h"

#include <poll.h>
#include <unistd.h>

#include "sim/air_log.h"
#include "sim/posix/channel_socket.h"
#include "sim/posix/monotonic_modem_clock.h"
#include "sim/wire.h"

namespace sim {

int RunMonitor(const std::string& channel, std::ostream& out, platform::StopSignal& stop,
               std::string_view date) {
  ChannelSocket socket(channel, "monitor@" + std::to_string(::getpid()));
  const TimePoint origin = MonotonicNow();
  out << "0.000 monitor channel=" << channel << " date=" << date << '\n' << std::flush;
  AirLogBuilder builder;
  while (!stop.Requested()) {
    pollfd fd{socket.fd(), POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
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
