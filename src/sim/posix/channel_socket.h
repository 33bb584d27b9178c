#pragma once
// A station's place on a channel between processes: a UNIX datagram socket in
// the channel's directory. Air events go to every other socket there; a socket
// that nobody holds any more (its station died) is removed when found.

#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/unique_fd.h"
#include "sim/sim_modem.h"

namespace sim {

class ChannelSocket {
 public:
  // Binds CHANNEL_DIR/STATION. Throws platform::PlatformError when the name is
  // held by a live station or the socket cannot be made; std::invalid_argument
  // for an invalid name.
  ChannelSocket(const std::string& channel, const std::string& station);
  ~ChannelSocket();  // closes and removes the socket
  ChannelSocket(const ChannelSocket&) = delete;
  ChannelSocket& operator=(const ChannelSocket&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  const std::string& station() const { return station_; }

  // Sends to every other station of the channel; never waits. A receiver whose
  // queue is full misses the datagram, as a radio would miss a transmission.
  void SendToOthers(std::string_view datagram);
  // The next waiting datagram, without waiting.
  std::optional<std::string> Receive();
  // Whether `station` still holds its socket on the channel; a dead one's
  // socket is removed. True when it cannot be told.
  bool StationPresent(const std::string& station);

 private:
  std::string dir_;
  std::string station_;
  std::string path_;
  posix::UniqueFd fd_;
  unsigned long inode_ = 0;
};

// Carries a modem's air events to the rest of the channel.
class SocketAirSink : public AirSink {
 public:
  explicit SocketAirSink(ChannelSocket& socket) : socket_(socket) {}
  void Transmit(const AirEvent& event) override;

 private:
  ChannelSocket& socket_;
};

}  // namespace sim
