/*
 * Picks the base directory from the environment and makes the channel's directory in it, refusing
 * one that others own or can enter.
 */
#include "sim/posix/sim_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "sim/names.h"

namespace sim {

namespace {

// Keeps the permission bits only: a directory's 040755 becomes "0755".
std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

void EnsurePrivateDir(const std::string& path) {
  // One that exists already is accepted here and must pass the checks below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw platform::PlatformError("cannot create the simulator directory " + path + ": " +
                                  std::strerror(errno) +
                                  "; set LINKCHK_SIM_DIR to a directory you can write");
  }
  struct stat st {};
  // lstat() does not follow a symbolic link, so a link in this place is reported as not a
  // directory.
  if (::lstat(path.c_str(), &st) != 0) {
    throw platform::PlatformError("cannot read the simulator directory " + path + ": " +
                                  std::strerror(errno));
  }
  std::string problem;
  if (!S_ISDIR(st.st_mode)) {
    problem = "is not a directory";
  } else if (st.st_uid != ::getuid()) {
    // Only the owner can be relied on to keep the mode, so this matters even when the mode is
    // 0700.
    problem = "belongs to user " + std::to_string(st.st_uid);
  } else if ((st.st_mode & 077) != 0) {
    // Any group or other bit is refused: 0750 & 077 leaves 050.
    problem = "is open to other users (mode " + Octal(st.st_mode) + ")";
  }
  if (!problem.empty()) {
    throw platform::PlatformError("the simulator directory " + path + " " + problem +
                                  "; remove it, or set LINKCHK_SIM_DIR to a private directory");
  }
}

}  // namespace

std::string SimBaseDir() {
  if (const char* dir = std::getenv("LINKCHK_SIM_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0') {
    return std::string(run) + "/linkchk";
  }
  return "/tmp/linkchk-" + std::to_string(::getuid());
}

std::string PrepareChannelDir(const std::string& channel) {
  // Checked before the name becomes part of a path.
  CheckName("channel", channel);
  std::string base = SimBaseDir();
  // The base comes first, because mkdir() makes only the last part of a path.
  EnsurePrivateDir(base);
  std::string path = base + "/" + channel;
  EnsurePrivateDir(path);
  return path;
}

}  // namespace sim
