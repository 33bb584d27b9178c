#pragma once
// Where simulated channels live: one private directory per channel, holding a
// UNIX datagram socket per station, $LINKCHK_SIM_DIR/CHANNEL/STATION.
// LINKCHK_SIM_DIR defaults to $XDG_RUNTIME_DIR/linkchk, else /tmp/linkchk-UID.

#include <string>

namespace sim {

// The directory that holds the channels (not created here).
std::string SimBaseDir();

// Creates the base and the channel directory with mode 0700 where missing and
// returns the channel's path. Throws platform::PlatformError when one cannot be
// made, or exists but is not a directory of this user closed to everyone else;
// std::invalid_argument for an invalid channel name.
std::string PrepareChannelDir(const std::string& channel);

}  // namespace sim
