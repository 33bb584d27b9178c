#include "sim/receiver.h"

#include <algorithm>

namespace sim {

namespace {

// History kept for collisions and own keying; far longer than any byte.
constexpr Duration kHistory = std::chrono::seconds(2);

bool Overlaps(TimePoint a_from, TimePoint a_to, TimePoint b_from, TimePoint b_to) {
  return a_from < b_to && b_from < a_to;
}

}  // namespace

TimePoint Receiver::Carrier::end() const {
  return std::min(down, up - kKeyUpTime + kTransmitTimeOut);
}

TimePoint Receiver::Carrier::release() const {
  return std::max(end(), last_byte_end) + kDsrHoldTime;
}

Receiver::Receiver(std::string own_station, Impairments impairments, std::uint64_t seed)
    : own_(std::move(own_station)), impairments_(impairments), random_(seed, own_) {}

Receiver::Carrier* Receiver::OpenCarrier(const std::string& station) {
  for (auto it = carriers_.rbegin(); it != carriers_.rend(); ++it) {
    if (it->station == station && it->down == platform::kNever) return &*it;
  }
  return nullptr;
}

std::uint16_t Receiver::NameId(const std::string& station) {
  // Names matter only to the bytes kept: a channel that stations keep joining
  // under new names does not grow the list without end.
  if (bytes_.empty() && names_.size() > kMaxCarriers) names_.clear();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == station) return static_cast<std::uint16_t>(i);
  }
  names_.push_back(station);
  return static_cast<std::uint16_t>(names_.size() - 1);
}

bool Receiver::Hear(const AirEvent& event) {
  if (event.station == own_) return true;
  Carrier* carrier = OpenCarrier(event.station);
  const bool new_carrier = carrier == nullptr || event.kind == AirEventKind::kKeyUp;
  if (event.kind != AirEventKind::kKeyDown && new_carrier && carriers_.size() >= kMaxCarriers) {
    return false;
  }
  if (event.kind == AirEventKind::kBytes &&
      event.bytes.size() > kMaxPendingBytes - std::min(kMaxPendingBytes, pending_bytes_)) {
    return false;
  }
  switch (event.kind) {
    case AirEventKind::kKeyUp: {
      // A key-up without the key-down before it: the sender went away keyed.
      if (carrier != nullptr) carrier->down = event.time;
      bool heard = !random_.Chance(impairments_.loss_percent / 100.0);
      carriers_.push_back(
          {event.station, event.time + kKeyUpTime, platform::kNever, TimePoint::min(), heard});
      break;
    }
    case AirEventKind::kBytes: {
      if (carrier == nullptr) {
        // Joined in the middle of a transmission: the carrier is there already.
        bool heard = !random_.Chance(impairments_.loss_percent / 100.0);
        carriers_.push_back({event.station, event.time, platform::kNever, TimePoint::min(), heard});
        carrier = &carriers_.back();
      }
      if (!carrier->heard || event.bytes.empty()) break;
      // Bytes after the carrier has dropped (the time-out) are not on the air.
      std::size_t count = 0;
      while (count < event.bytes.size() && ByteStart(event.time, count + 1) <= carrier->end()) {
        ++count;
      }
      if (count == 0) break;
      const std::uint16_t id = NameId(event.station);
      const TimePoint first_end = ByteStart(event.time, 1);
      // Bytes kept before come first among those that end at one moment.
      const auto from =
          std::upper_bound(bytes_.begin(), bytes_.end(), first_end,
                           [](TimePoint end, const AirByte& b) { return end < b.end; }) -
          bytes_.begin();
      const auto kept = static_cast<std::ptrdiff_t>(bytes_.size());
      for (std::size_t i = 0; i < count; ++i) {
        bytes_.push_back({id, ByteStart(event.time, i), ByteStart(event.time, i + 1),
                          static_cast<std::uint8_t>(event.bytes[i]), false});
      }
      // Mostly the run follows everything kept; otherwise one merge rather
      // than an insert per byte.
      if (from < kept) {
        std::inplace_merge(bytes_.begin() + from, bytes_.begin() + kept, bytes_.end(),
                           [](const AirByte& a, const AirByte& b) { return a.end < b.end; });
      }
      // Bytes heard late land among delivered ones: the next wake starts there.
      first_pending_ = std::min(first_pending_, static_cast<std::size_t>(from));
      pending_bytes_ += count;
      carrier->last_byte_end = std::max(carrier->last_byte_end, ByteStart(event.time, count));
      break;
    }
    case AirEventKind::kKeyDown:
      if (carrier == nullptr) break;
      carrier->down = event.time;
      // Bytes still on their way when the carrier dropped never arrive.
      DropBytesAfter(event.station, event.time);
      carrier->last_byte_end = std::min(carrier->last_byte_end, event.time);
      if (carrier->down <= carrier->up) {
        // Unkeyed before the carrier came up: nothing was on the air.
        carriers_.erase(carriers_.begin() + (carrier - carriers_.data()));
      }
      break;
  }
  return true;
}

void Receiver::StationGone(const std::string& station, TimePoint time) {
  Carrier* carrier = OpenCarrier(station);
  if (carrier == nullptr) return;
  carrier->down = std::max(time, carrier->up);
  // Its bytes still on the way were never sent.
  DropBytesAfter(station, carrier->down);
  carrier->last_byte_end = std::min(carrier->last_byte_end, carrier->down);
}

void Receiver::DropBytesAfter(const std::string& station, TimePoint time) {
  // Only bytes from first_pending_ on can be undelivered.
  const std::uint16_t id = NameId(station);
  const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(first_pending_);
  const auto end = std::remove_if(from, bytes_.end(), [&](const AirByte& b) {
    return !b.delivered && b.station == id && b.end > time;
  });
  pending_bytes_ -= static_cast<std::size_t>(bytes_.end() - end);
  bytes_.erase(end, bytes_.end());
}

bool Receiver::KeyedNow(const Carrier& c) const {
  return c.down == platform::kNever && c.heard && c.end() > updated_at_;
}

std::vector<std::string> Receiver::KeyedStations() const {
  std::vector<std::string> keyed;
  for (const Carrier& c : carriers_) {
    if (KeyedNow(c) && std::find(keyed.begin(), keyed.end(), c.station) == keyed.end()) {
      keyed.push_back(c.station);
    }
  }
  return keyed;
}

bool Receiver::AnyoneKeyed() const {
  return std::any_of(carriers_.begin(), carriers_.end(),
                     [&](const Carrier& c) { return KeyedNow(c); });
}

void Receiver::OwnKeyUp(TimePoint time) {
  if (!keyed_.empty() && keyed_.back().to == platform::kNever) return;
  keyed_.push_back({time, platform::kNever});
}

void Receiver::OwnKeyDown(TimePoint time) {
  if (!keyed_.empty() && keyed_.back().to == platform::kNever) keyed_.back().to = time;
}

bool Receiver::DsrAt(TimePoint t) const {
  for (const Carrier& c : carriers_) {
    if (c.heard && c.up <= t && t < c.release()) return false;
  }
  return true;
}

// The own transmitter is off after the time-out too, and the radio hears again.
bool Receiver::HeardWhileKeyed(const AirByte& byte) const {
  for (const Interval& k : keyed_) {
    if (Overlaps(byte.start, byte.end, k.from, std::min(k.to, k.from + kTransmitTimeOut)))
      return true;
  }
  return false;
}

std::uint8_t Receiver::Receive(const AirByte& byte) {
  std::uint8_t value = byte.value;
  // Every byte lasts one byte time: only bytes ending within two of this
  // one's start can overlap it, and bytes_ is ordered by end.
  auto from = std::upper_bound(bytes_.begin(), bytes_.end(), byte.start,
                               [](TimePoint t, const AirByte& b) { return t < b.end; });
  const TimePoint last_end = ByteStart(byte.end, 2);
  for (auto it = from; it != bytes_.end() && it->end <= last_end; ++it) {
    const AirByte& other = *it;
    if (other.station == byte.station) continue;
    if (!Overlaps(byte.start, byte.end, other.start, other.end)) continue;
    // A collision: the two signals mix into garbage, never into the byte sent.
    std::uint8_t mixed = static_cast<std::uint8_t>(value ^ other.value);
    value = mixed == value ? static_cast<std::uint8_t>(~value) : mixed;
    break;
  }
  for (int bit = 0; bit < 8; ++bit) {
    if (random_.Chance(impairments_.bit_error_rate)) value ^= static_cast<std::uint8_t>(1u << bit);
  }
  return value;
}

ReceiverUpdate Receiver::Update(TimePoint now) {
  ReceiverUpdate update;
  updated_at_ = std::max(updated_at_, now);
  std::size_t at = first_pending_;
  for (; at < bytes_.size() && bytes_[at].end <= updated_at_; ++at) {
    AirByte& byte = bytes_[at];
    if (byte.delivered) continue;
    byte.delivered = true;
    --pending_bytes_;
    if (HeardWhileKeyed(byte)) continue;
    update.bytes.push_back(static_cast<char>(Receive(byte)));
  }
  first_pending_ = at;
  bool dsr = DsrAt(updated_at_);
  update.dsr_changed = dsr != dsr_;
  dsr_ = dsr;
  Prune();
  return update;
}

TimePoint Receiver::NextChange() const {
  if (DsrAt(updated_at_) != dsr_) return updated_at_;
  TimePoint next = platform::kNever;
  auto consider = [&](TimePoint t) {
    if (t > updated_at_ && t < next) next = t;
  };
  for (std::size_t at = first_pending_; at < bytes_.size(); ++at) {
    const AirByte& byte = bytes_[at];
    if (!byte.delivered) {
      if (byte.end <= updated_at_) return updated_at_;  // heard late
      consider(byte.end);
      break;
    }
  }
  for (const Carrier& c : carriers_) {
    if (!c.heard) continue;
    consider(c.up);
    consider(c.release());
  }
  return next;
}

void Receiver::Prune() {
  TimePoint horizon = updated_at_ - kHistory;
  // From the front only: a wake costs what it delivers, not what is kept.
  while (first_pending_ > 0 && bytes_.front().end < horizon) {
    bytes_.pop_front();
    --first_pending_;
  }
  // A carrier that has dropped and no longer holds DSR off is done with; one
  // never keyed down (timed out) is kept, so that late bytes of its station
  // are not taken for a new transmission.
  std::erase_if(carriers_, [&](const Carrier& c) {
    return c.release() < (c.down == platform::kNever ? horizon : updated_at_);
  });
  std::erase_if(keyed_, [&](const Interval& k) { return k.to < horizon; });
}

}  // namespace sim
