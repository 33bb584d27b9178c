#pragma once
// The air monitor: listens on a channel and prints one line per transmission
// when it ends (FormatMonitorLine), written out at once.

#include <string>
#include <string_view>

#include "platform/stop_signal.h"

namespace sim {

// Joins `channel` as the listen-only station "monitor@PID", writes a first line
// "0.000 monitor channel=NAME date=DATE" (DATE: the local time, ISO 8601) and
// then one line a transmission to `out_fd`, until `stop` is requested (looked
// at least every 100 ms) or the reader has gone (a closed pipe: EPIPE, with
// SIGPIPE ignored). Returns 0. Throws platform::PlatformError when the channel
// cannot be joined or the output cannot be written.
int RunMonitor(const std::string& channel, int out_fd, platform::StopSignal& stop,
               std::string_view date);

}  // namespace sim
