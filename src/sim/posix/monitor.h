#pragma once
// The air monitor: listens on a channel and prints one line per transmission
// when it ends (FormatMonitorLine), flushing each.

#include <ostream>
#include <string>
#include <string_view>

#include "platform/stop_signal.h"

namespace sim {

// Joins `channel` as the listen-only station "monitor@PID", prints a first line
// "0.000 monitor channel=NAME date=DATE" (DATE: the local time, ISO 8601), and
// then one line a transmission until
// `stop` is requested (looked at least every 100 ms). Returns 0. Throws
// platform::PlatformError when the channel cannot be joined.
int RunMonitor(const std::string& channel, std::ostream& out, platform::StopSignal& stop,
               std::string_view date);

}  // namespace sim
