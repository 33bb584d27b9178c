#pragma once
// A station's place on a channel between processes: a UNIX datagram socket in
// the channel's directory. Air events go to every other socket there; a socket
// that nobody holds any more (its station died) is removed when found.

#include <optional>
#include <string>
#include <string_view>

#include "os/posix/unique_fd.h"
#include "sim/channel_modem.h"

namespace sim {

class ChannelSocket final : public Channel {
 public:
  // Binds CHANNEL_DIR/STATION. Throws platform::PlatformError when the name is
  // held by a live station or the socket cannot be made; std::invalid_argument
  // for an invalid name.
  ChannelSocket(const std::string& channel, const std::string& station);
  ~ChannelSocket() override;  // closes and removes the socket
  ChannelSocket(const ChannelSocket&) = delete;
  ChannelSocket& operator=(const ChannelSocket&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  const std::string& station() const { return station_; }

  void SendToOthers(std::string_view datagram) override;
  std::optional<std::string> Receive() override;
  // True also when it cannot be told.
  bool StationPresent(const std::string& station) override;

 private:
  std::string dir_;
  std::string station_;
  std::string path_;
  posix::UniqueFd fd_;
  unsigned long inode_ = 0;
};

}  // namespace sim
