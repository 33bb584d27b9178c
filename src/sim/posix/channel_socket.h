#pragma once
// A station's place on a channel between processes: a UNIX datagram socket in
// the channel's directory. Air events go to every other socket there; a socket
// that nobody holds any more (its station died) is removed when found.
//
// A station's socket queues only a few datagrams (net.unix.max_dgram_qlen, 10
// by default), so a send to a station whose thread has not run for a moment
// waits for room, all the full ones in turns for kSendPatience in all. One
// that stays full that long (a stopped process) is not waited for again until
// it takes a datagram; what it misses is counted (SendsDropped) and its
// receiver sees the gap.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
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
  std::uint64_t SendsDropped() const override { return sends_dropped_.load(); }

  static constexpr std::chrono::milliseconds kSendPatience{50};

 private:
  enum class SendResult { kSent, kGone, kFull };
  static SendResult SendTo(int fd, int flags, const std::string& path, std::string_view datagram);

  std::string dir_;
  std::string station_;
  std::string path_;
  posix::UniqueFd fd_;
  posix::UniqueFd waiting_fd_;  // blocking, for sends that wait for room
  std::set<std::string> stalled_;
  std::atomic<std::uint64_t> sends_dropped_{0};
  unsigned long inode_ = 0;
};

}  // namespace sim
