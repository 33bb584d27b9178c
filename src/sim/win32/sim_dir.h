#pragma once
// Where simulated channels live on Windows: one directory per channel under
// %LINKCHK_SIM_DIR%, by default %LOCALAPPDATA%\linkchk, holding a file per
// station that names its loopback UDP port, and the channel's key.

#include <string>

namespace sim {

// The directory that holds the channels (not created here).
std::string SimBaseDir();

// Creates the base and the channel directory where missing and returns the
// channel's path. Throws platform::PlatformError when one cannot be made, or
// exists but is not a plain directory owned by this user (a link or junction
// could lead anywhere); std::invalid_argument for an invalid channel name.
std::string PrepareChannelDir(const std::string& channel);

}  // namespace sim
