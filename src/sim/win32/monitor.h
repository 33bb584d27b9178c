#pragma once
// The air monitor on Windows: listens on a channel and prints one line per
// transmission when it ends (FormatMonitorLine), flushing each; a station that
// hangs or died keyed has its line at the transmit time-out.

#include <ostream>
#include <string>
#include <string_view>

#include "platform/stop_signal.h"

namespace sim {

// Joins `channel` as the listen-only station "monitor@PID", prints a first line
// "0.000 monitor channel=NAME date=DATE" (DATE: the local time, ISO 8601), and
// then one line a transmission until `stop` is requested (looked at least every
// 100 ms) or `out` fails (its reader has gone). Returns 0. Throws platform::PlatformError when the
// channel cannot be joined.
int RunMonitor(const std::string& channel, std::ostream& out, platform::StopSignal& stop,
               std::string_view date);

}  // namespace sim
