/*
 * Puts a station on a channel as a Unix datagram socket bound to a file in the channel's
 * directory, the file name being the station name. The directory is the only list of members: a
 * send reads it afresh and tries each valid name in it, so stations come and go without
 * registering elsewhere. Socket files whose owner has died are removed wherever they are met, on
 * joining, sending or looking for a station. A second, blocking socket is used only to wait for
 * receivers whose queue is full.
 */
#include "sim/posix/channel_socket.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "os/posix/monotonic.h"
#include "platform/errors.h"
#include "sim/names.h"
#include "sim/posix/sim_dir.h"
#include "sim/wire.h"

namespace sim {

namespace {

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool IsSocket(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether a station still holds the socket at `path`.
bool IsLive(const std::string& path) {
  const posix::UniqueFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe) return true;  // cannot tell: leave it alone
  sockaddr_un address = Address(path);
  // Connecting a datagram socket sends nothing to the other side. Only ECONNREFUSED proves that
  // the file has no owner; any other error counts as live, so a doubtful file is not deleted.
  return ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
         errno != ECONNREFUSED;
}

}  // namespace

ChannelSocket::ChannelSocket(const std::string& channel, const std::string& station)
    : station_(station) {
  CheckName("station", station);
  dir_ = PrepareChannelDir(channel);
  path_ = dir_ + "/" + station;
  // The terminating null must fit too: with a sun_path of 108 bytes, 107 characters is the longest
  // path. Address() copies without checking and relies on this.
  if (path_.size() >= sizeof(sockaddr_un{}.sun_path)) {
    throw platform::PlatformError("the socket path " + path_ +
                                  " is too long; set LINKCHK_SIM_DIR to a shorter directory");
  }
  // bind() refuses a path that exists even if its owner is dead, so a stale socket must go first.
  // Anything there that is not a socket stays and makes bind() fail.
  if (IsSocket(path_)) {
    if (IsLive(path_)) {
      throw platform::PlatformError("station name " + station + " is in use on channel " + channel +
                                    "; choose another with --station");
    }
    ::unlink(path_.c_str());
  }
  fd_.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd_) {
    throw platform::PlatformError("cannot make a socket for channel " + channel + ": " +
                                  std::strerror(errno));
  }
  sockaddr_un address = Address(path_);
  if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    throw platform::PlatformError("cannot join channel " + channel + " at " + path_ + ": " +
                                  std::strerror(error) +
                                  (error == EADDRINUSE ? "; choose another --station" : ""));
  }
  struct stat st {};
  // Remembered so that the destructor removes only this station's own file, not one another
  // station has since bound under the same name.
  if (::lstat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
  // Without it sends do not wait for room: the station still runs.
  waiting_fd_.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  // One blocked send lasts about 1 ms (1000 microseconds), so the waiting loop gets round to the
  // other full stations and to its deadline.
  const timeval slice{0, 1000};
  if (waiting_fd_) ::setsockopt(waiting_fd_.get(), SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
}

ChannelSocket::~ChannelSocket() {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
}

ChannelSocket::SendResult ChannelSocket::SendTo(int fd, int flags, const std::string& path,
                                                std::string_view datagram) {
  const sockaddr_un address = Address(path);
  if (::sendto(fd, datagram.data(), datagram.size(), flags | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&address), sizeof address) >= 0) {
    return SendResult::kSent;
  }
  if (errno == ECONNREFUSED || errno == ENOENT) return SendResult::kGone;
  return SendResult::kFull;
}

void ChannelSocket::SendToOthers(std::string_view datagram) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dir_.c_str()), ::closedir);
  if (!dir) return;
  // First to everyone without waiting; then the full ones, in turns, for
  // kSendPatience in all: one slow station does not hold up the rest.
  std::vector<std::pair<std::string, std::string>> full;  // name, path
  // Returns true once a station needs no further try, whether it got the datagram or is gone.
  auto settle = [&](const std::string& name, const std::string& path, SendResult result) {
    switch (result) {
      case SendResult::kSent:
        if (!stalled_.empty()) stalled_.erase(name);
        return true;
      case SendResult::kGone:
        // Nobody holds it any more: a station that died without cleaning up.
        if (IsSocket(path)) ::unlink(path.c_str());
        stalled_.erase(name);
        return true;
      case SendResult::kFull:
        return false;
    }
    return false;
  };
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name == station_ || !IsValidName(name)) continue;
    std::string path = dir_ + "/" + name;
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) continue;
    if (settle(name, path, SendTo(fd_.get(), MSG_DONTWAIT, path, datagram))) continue;
    // A station that outlasted the patience once is not waited for again until a send to it
    // succeeds; otherwise every datagram would be held up by it.
    if (stalled_.contains(name) || !waiting_fd_) {
      ++sends_dropped_;
    } else {
      full.emplace_back(std::move(name), std::move(path));
    }
  }
  // The kernel wakes a blocked send as soon as the receiver takes a datagram.
  const TimePoint deadline = posix::MonotonicNow() + kSendPatience;
  while (!full.empty() && posix::MonotonicNow() < deadline) {
    std::erase_if(full, [&](const auto& station) {
      return settle(station.first, station.second,
                    SendTo(waiting_fd_.get(), 0, station.second, datagram));
    });
  }
  for (const auto& station : full) stalled_.insert(station.first);
  sends_dropped_ += full.size();
}

std::optional<std::string> ChannelSocket::Receive() {
  // The spare 128 bytes let a somewhat oversized datagram arrive longer than the limit instead of
  // being cut to exactly that length.
  char buffer[kMaxDatagramBytes + 128];
  ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool ChannelSocket::StationPresent(const std::string& station) {
  if (!IsValidName(station)) return false;
  const std::string path = dir_ + "/" + station;
  // No socket address can hold this path, so it cannot be probed and the station is taken as
  // present.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return true;
  if (!IsSocket(path)) return false;
  if (IsLive(path)) return true;
  ::unlink(path.c_str());
  return false;
}

}  // namespace sim
