/*
 * Connects a simulated modem to a channel shared with other stations: its air events go out as
 * numbered datagrams, and those received are decoded and given to the modem. NextWake also notes
 * whether anyone is keyed, and Turn goes by that note when it looks for stations that have left.
 * Leave unkeys the modem and flushes what is queued.
 */
#include "sim/channel_modem.h"

#include <algorithm>

#include "sim/wire.h"

namespace sim {

// Numbered here, after any splitting, so that each datagram has its own number and a lost one
// shows as a gap.
void ChannelAirSink::Send(AirEvent event) {
  event.sequence = next_sequence_++;
  channel_.SendToOthers(EncodeAirEvent(event));
}

void ChannelAirSink::Transmit(const AirEvent& event) {
  if (event.kind != AirEventKind::kBytes || event.bytes.size() <= kMaxDatagramBytes) {
    Send(event);
    return;
  }
  // Each part gets the start time of its own first byte: with parts of 120 bytes, the second would
  // start 1 s after the first.
  for (std::size_t at = 0; at < event.bytes.size(); at += kMaxDatagramBytes) {
    Send({event.kind, event.station, ByteStart(event.time, at),
          event.bytes.substr(at, kMaxDatagramBytes)});
  }
}

ChannelModem::ChannelModem(const SimStationOptions& options, ModemClock& clock, Channel& channel,
                           WakeFlag& serial, WakeFlag& dsr)
    : clock_(clock),
      channel_(channel),
      serial_(serial),
      dsr_(dsr),
      sink_(channel),
      queued_(sink_),
      modem_(options.station, options.channel, clock, queued_, options.impairments, options.seed),
      next_look_(clock.Now()) {
  modem_.SetWakeHandler(this);
}

void ChannelModem::Leave() {
  // The radio is never left keyed on the channel.
  if (modem_.IsOpen() || modem_.Keyed()) modem_.Close();
  modem_.SetWakeHandler(nullptr);
  // The others hear the key-down before the socket goes.
  queued_.Flush();
}

TimePoint ChannelModem::NextWake() {
  TimePoint next = modem_.NextChange();
  anyone_keyed_ = modem_.AnyoneKeyed();
  // With nobody keyed there is no look to wake for.
  if (anyone_keyed_) next = std::min(next, next_look_);
  return next;
}

void ChannelModem::Turn() {
  // Bounded, so that a busy channel cannot hold up the modem's Update; the rest waits for the next
  // Turn.
  for (int i = 0; i < kDatagramsPerTurn; ++i) {
    auto datagram = channel_.Receive();
    if (!datagram) break;
    if (auto event = DecodeAirEvent(*datagram)) {
      missed_ += gaps_.Note(event->station, event->sequence);
      modem_.Hear(*event);
    } else {
      ++undecodable_;
    }
  }
  const TimePoint now = clock_.Now();
  // A station that died keyed sends no key-down, hence the look at who is still present. While
  // nobody is keyed, next_look_ follows the clock, so the first look after a key-up is due at
  // once.
  if (anyone_keyed_ && now >= next_look_) {
    for (const std::string& station : modem_.KeyedStations()) {
      if (!channel_.StationPresent(station)) modem_.StationGone(station);
    }
    next_look_ = now + kLookAfterKeyed;
  } else if (!anyone_keyed_) {
    next_look_ = now;
  }
  modem_.Update(clock_.Now());
}

std::uint64_t ChannelModem::DroppedDatagrams() const {
  return undecodable_.load() + missed_.load() + channel_.SendsDropped() + modem_.DroppedEvents();
}

}  // namespace sim
