#pragma once
// The air monitor: listens on a channel and prints one line per transmission
// when it ends (FormatMonitorLine), flushing each.

#include <ostream>
#include <string>

#include "platform/stop_signal.h"

namespace sim {

// Joins `channel` as the listen-only station "monitor@PID" and prints until
// `stop` is requested (looked at least every 100 ms). Returns 0. Throws
// platform::PlatformError when the channel cannot be joined.
int RunMonitor(const std::string& channel, std::ostream& out, platform::StopSignal& stop);

}  // namespace sim
