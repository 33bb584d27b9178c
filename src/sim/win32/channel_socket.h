#pragma once
// A station's place on a channel between processes on Windows: a UDP socket on
// the loopback address, and a file CHANNEL_DIR\STATION that names its port.
//
// Why UDP and not named pipes: a channel is a broadcast medium of small
// datagrams, as the UNIX datagram sockets of the POSIX build carry it; UDP
// keeps that shape (one socket a station, one datagram an air event, a full
// queue loses the datagram as a radio would miss a transmission), and its
// socket has an event the clock can wait on beside the console. Named pipes
// join two ends only: a channel of N stations would need N - 1 pipes each, and
// waiting on them needs overlapped I/O.
//
// Safety, as on POSIX: names are checked, the channel directory must be this
// user's own. Any local program can send to a loopback port, so every datagram
// carries the channel's key, a random number kept in CHANNEL_DIR\.key, and a
// datagram without it is dropped. The station file stays open, shared for
// reading only, as long as the station lives: a file that can be deleted
// belongs to a station that died, and is removed when found.

#include <optional>
#include <string>
#include <string_view>

#include "sim/channel_modem.h"

namespace sim {

class ChannelSocket final : public Channel {
 public:
  // Binds a loopback port and writes CHANNEL_DIR\STATION. Throws
  // platform::PlatformError when the name is held by a live station or the
  // socket cannot be made; std::invalid_argument for an invalid name.
  ChannelSocket(const std::string& channel, const std::string& station);
  ~ChannelSocket() override;  // closes the socket and removes the station file
  ChannelSocket(const ChannelSocket&) = delete;
  ChannelSocket& operator=(const ChannelSocket&) = delete;

  // Signalled while datagrams wait (WSAEventSelect); reset by Receive().
  void* event() const { return event_; }
  const std::string& station() const { return station_; }
  unsigned short port() const { return port_; }

  void SendToOthers(std::string_view datagram) override;
  // Only datagrams with this channel's key.
  std::optional<std::string> Receive() override;
  // Its place is its station file.
  bool StationPresent(const std::string& station) override;

 private:
  std::string dir_;
  std::string station_;
  std::string key_;
  unsigned long long socket_ = ~0ULL;
  void* event_ = nullptr;
  void* file_ = nullptr;
  unsigned short port_ = 0;
};

}  // namespace sim
