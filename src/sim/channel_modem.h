#pragma once
// A simulated modem on a channel between processes, on real time: what every
// system's transport shares. The transport brings the channel (a socket of its
// own), the modem's clock, the flags a station can wait on and the thread; the
// thread waits on the system's own primitive, for a datagram or until
// NextWake(), and then calls Turn().

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/air.h"
#include "sim/queued_air_sink.h"
#include "sim/sequence_gaps.h"
#include "sim/sim_modem.h"

namespace sim {

// A station's place on a channel between processes.
class Channel {
 public:
  virtual ~Channel() = default;
  // Sends to every other station of the channel. A receiver whose queue is
  // full is waited for, a short bounded while; past that it misses the
  // datagram, and the miss is counted.
  virtual void SendToOthers(std::string_view datagram) = 0;
  // Datagrams that some station missed because its queue stayed full.
  virtual std::uint64_t SendsDropped() const { return 0; }
  // The next waiting datagram, without waiting.
  virtual std::optional<std::string> Receive() = 0;
  // Whether `station` still holds its place on the channel; a dead one's place
  // is removed.
  virtual bool StationPresent(const std::string& station) = 0;
};

// Carries a modem's air events to the rest of the channel, longer runs of
// bytes in several datagrams.
class ChannelAirSink : public AirSink {
 public:
  explicit ChannelAirSink(Channel& channel) : channel_(channel) {}
  void Transmit(const AirEvent& event) override;

 private:
  void Send(AirEvent event);

  Channel& channel_;
  std::atomic<std::uint32_t> next_sequence_{0};
};

// A flag another thread can wait on (an eventfd, a Windows event).
class WakeFlag {
 public:
  virtual ~WakeFlag() = default;
  virtual void Raise() = 0;
  virtual void Lower() = 0;
};

struct SimStationOptions {
  std::string channel = "default";
  std::string station;  // the name on the channel, e.g. "COM1@4711"
  Impairments impairments;
  std::uint64_t seed = 0;
};

class ChannelModem final : ModemWakeHandler {
 public:
  // `serial` is raised while received bytes wait to be read, `dsr` from a
  // change of DSR until DsrIsOn() is called.
  ChannelModem(const SimStationOptions& options, ModemClock& clock, Channel& channel,
               WakeFlag& serial, WakeFlag& dsr);
  ChannelModem(const ChannelModem&) = delete;
  ChannelModem& operator=(const ChannelModem&) = delete;

  SimModem& modem() { return modem_; }
  // Unkeys the radio if it is still keyed and stops raising the flags.
  void Leave();

  // When the thread's next wait ends at the latest if no datagram comes
  // (platform::kNever: only a datagram or the stop).
  TimePoint NextWake();
  // After a wait: takes in a slice of datagrams, so that a flood never keeps
  // the stop waiting, looks after the stations heard keyed (one whose place on
  // the channel has gone, killed while keyed, is dropped at once) and brings
  // the modem's time on.
  void Turn();

  // Datagrams not taken in (not an air event, timed far off, or beyond
  // bounds), those other stations' numbers show were missed on the way, and
  // those this station could not get to a station whose queue stayed full.
  std::uint64_t DroppedDatagrams() const;

  // Between two looks at the stop request.
  static constexpr int kDatagramsPerTurn = 64;
  // How often a station heard keyed is looked for on the channel.
  static constexpr Duration kLookAfterKeyed = std::chrono::milliseconds(100);

 private:
  void InputReady(bool bytes_waiting) override {
    bytes_waiting ? serial_.Raise() : serial_.Lower();
  }
  void DsrChanged() override { dsr_.Raise(); }
  void DsrRead() override { dsr_.Lower(); }

  ModemClock& clock_;
  Channel& channel_;
  WakeFlag& serial_;
  WakeFlag& dsr_;
  ChannelAirSink sink_;
  QueuedAirSink queued_;
  SimModem modem_;
  std::atomic<std::uint64_t> undecodable_{0};
  std::atomic<std::uint64_t> missed_{0};
  SequenceGaps gaps_;
  TimePoint next_look_;
  bool anyone_keyed_ = false;
};

}  // namespace sim
