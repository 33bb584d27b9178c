/*
 * Turns the air events on a channel into lines of text. Each datagram is decoded, held against the
 * time window and passed through the sequence count before it reaches the builder, which hands
 * back a transmission once one is done. After each batch the loop prints what the builder expires
 * and looks at the stop request again.
 */
#include "sim/posix/monitor.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "sim/air_log.h"
#include "sim/posix/channel_socket.h"
#include "sim/posix/monotonic_modem_clock.h"
#include "sim/sequence_gaps.h"
#include "sim/wire.h"

namespace sim {

namespace {

// Datagrams taken in between two looks at the stop request.
constexpr int kDatagramsPerTurn = 64;

// False when the reader has gone.
bool WriteLine(int fd, const std::string& line) {
  // A write may take only part of the line: if 40 of 60 bytes go, the next call starts at byte 40
  // with 20 left.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno == EPIPE) {
      return false;
    } else if (errno != EINTR && errno != EAGAIN) {
      throw platform::PlatformError(std::string("cannot write the monitor's output: ") +
                                    std::strerror(errno));
    }
  }
  return true;
}

}  // namespace

int RunMonitor(const std::string& channel, int out_fd, platform::StopSignal& stop,
               std::string_view date) {
  ChannelSocket socket(channel, "monitor@" + std::to_string(::getpid()));
  const TimePoint origin = MonotonicNow();
  if (!WriteLine(out_fd,
                 "0.000 monitor channel=" + channel + " date=" + std::string(date) + '\n')) {
    return 0;
  }
  AirLogBuilder builder;
  auto print = [&](const Transmission& t) {
    return WriteLine(out_fd, FormatMonitorLine(t, origin) + '\n');
  };
  SequenceGaps gaps;
  auto write_missed = [&](const std::string& station, std::uint32_t missed) {
    return WriteLine(out_fd, FormatMissedLine(station, missed, MonotonicNow(), origin) + '\n');
  };
  while (!stop.Requested()) {
    // The output too: a pipe whose reader has gone shows POLLERR at once,
    // so the monitor ends even while the channel is quiet.
    pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {out_fd, 0, 0}};
    if (::poll(fds, 2, 100) > 0 && (fds[1].revents & (POLLERR | POLLHUP)) != 0) return 0;
    if (fds[0].revents != 0) {
      // Capped so that a busy channel cannot hold up Expire and the stop check; what is left stays
      // queued in the socket, and the next poll returns at once.
      for (int i = 0; i < kDatagramsPerTurn; ++i) {
        auto datagram = socket.Receive();
        if (!datagram) break;
        auto event = DecodeAirEvent(*datagram);
        // Skipped before `gaps` sees it, so a malformed or far-off datagram does not count in a
        // station's sequence.
        if (!event || !WithinWindow(event->time, MonotonicNow(), kAirEventWindow)) continue;
        if (const std::uint32_t missed = gaps.Note(event->station, event->sequence);
            missed != 0 && !write_missed(event->station, missed)) {
          return 0;
        }
        if (auto done = builder.Add(*event); done && !print(*done)) return 0;
      }
    }
    // Outside the socket branch, so that it runs on a quiet channel too, after a poll of at most
    // 100 ms.
    for (const Transmission& t : builder.Expire(MonotonicNow())) {
      if (!print(t)) return 0;
    }
  }
  return 0;
}

}  // namespace sim
