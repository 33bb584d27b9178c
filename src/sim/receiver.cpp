#include "sim/receiver.h"

#include <algorithm>

namespace sim {

namespace {

// History kept for collisions and own keying; far longer than any byte.
constexpr Duration kHistory = std::chrono::seconds(2);

bool Overlaps(TimePoint a_from, TimePoint a_to, TimePoint b_from, TimePoint b_to) {
  return a_from < b_to && b_from < a_to;
}

// The order of pending_: due first, then first heard.
constexpr auto DueLater = [](const auto& a, const auto& b) {
  return a.due != b.due ? a.due > b.due : a.order > b.order;
};

}  // namespace

bool Receiver::Later(const Heard& a, const Heard& b) {
  return a.end != b.end ? a.end > b.end : a.order > b.order;
}

Receiver::Heard Receiver::HeardOf(const Run& run, std::size_t index) {
  return {ByteStart(run.start, index), run.ByteEnd(index), run.order, run.station,
          static_cast<std::uint8_t>(run.bytes[index])};
}

TimePoint Receiver::Carrier::end() const {
  return std::min(down, up - kKeyUpTime + kTransmitTimeOut);
}

TimePoint Receiver::Carrier::release() const {
  return std::max(end(), last_byte_end) + kDsrHoldTime;
}

Receiver::Receiver(std::string own_station, Impairments impairments, std::uint64_t seed,
                   Duration late)
    : own_(std::move(own_station)), late_(late), impairments_(impairments), random_(seed, own_) {}

Receiver::Carrier* Receiver::OpenCarrier(std::uint16_t id) {
  for (auto it = carriers_.rbegin(); it != carriers_.rend(); ++it) {
    if (it->id == id && it->down == platform::kNever) return &*it;
  }
  return nullptr;
}

std::uint16_t Receiver::NameId(const std::string& station) {
  // Numbers matter only to the carriers and bytes kept: a channel that
  // stations keep joining under new names does not grow the table without end.
  // Bytes delivered keep their station's number for collisions, so the table
  // is made again only once they are gone too.
  if (runs_.empty() && heard_.empty() && ids_.size() > kMaxCarriers) ForgetNames();
  return ids_.try_emplace(station, static_cast<std::uint16_t>(ids_.size())).first->second;
}

void Receiver::ForgetNames() {
  ids_.clear();
  for (Carrier& c : carriers_) {
    c.id = ids_.try_emplace(c.station, static_cast<std::uint16_t>(ids_.size())).first->second;
  }
}

bool Receiver::Hear(const AirEvent& event) {
  if (event.station == own_) return true;
  const std::uint16_t id = NameId(event.station);
  Carrier* carrier = OpenCarrier(id);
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
          {event.station, id, event.time + kKeyUpTime, platform::kNever, TimePoint::min(), heard});
      break;
    }
    case AirEventKind::kBytes: {
      if (carrier == nullptr) {
        // Joined in the middle of a transmission: the carrier is there already.
        bool heard = !random_.Chance(impairments_.loss_percent / 100.0);
        carriers_.push_back(
            {event.station, id, event.time, platform::kNever, TimePoint::min(), heard});
        carrier = &carriers_.back();
      }
      if (!carrier->heard || event.bytes.empty()) break;
      // Bytes after the carrier has dropped (the time-out) are not on the air.
      std::size_t count = 0;
      while (count < event.bytes.size() && ByteStart(event.time, count + 1) <= carrier->end()) {
        ++count;
      }
      if (count == 0) break;
      runs_.push_back({id, next_order_++, event.time, event.bytes.substr(0, count), 0});
      AddPending({runs_.back().ByteEnd(0), runs_.back().order, &runs_.back()});
      pending_bytes_ += count;
      carrier->last_byte_end = std::max(carrier->last_byte_end, ByteStart(event.time, count));
      break;
    }
    case AirEventKind::kKeyDown:
      if (carrier == nullptr) break;
      carrier->down = event.time;
      // Bytes still on their way when the carrier dropped never arrive.
      DropBytesAfter(id, event.time);
      carrier->last_byte_end = std::min(carrier->last_byte_end, event.time);
      if (carrier->down <= carrier->up) {
        // Unkeyed before the carrier came up: nothing was on the air.
        carriers_.erase(carriers_.begin() + (carrier - carriers_.data()));
      }
      break;
  }
  return true;
}

void Receiver::AddPending(const Pending& pending) {
  auto at = pending_.end();
  while (at != pending_.begin() && DueLater(*(at - 1), pending)) --at;
  pending_.insert(at, pending);
}

void Receiver::StationGone(const std::string& station, TimePoint time) {
  const auto known = ids_.find(station);
  if (known == ids_.end()) return;
  Carrier* carrier = OpenCarrier(known->second);
  if (carrier == nullptr) return;
  carrier->down = std::max(time, carrier->up);
  // Its bytes still on the way were never sent.
  DropBytesAfter(known->second, carrier->down);
  carrier->last_byte_end = std::min(carrier->last_byte_end, carrier->down);
}

void Receiver::DropBytesAfter(std::uint16_t id, TimePoint time) {
  pending_.erase_if([&](const Pending& pending) {
    Run* run = pending.run;
    if (run->station != id) return false;
    std::size_t keep = run->next;
    while (keep < run->bytes.size() && run->ByteEnd(keep) <= time) ++keep;
    pending_bytes_ -= run->bytes.size() - keep;
    run->bytes.resize(keep);
    return run->next == keep;
  });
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
bool Receiver::HeardWhileKeyed(TimePoint from, TimePoint to) const {
  for (const Interval& k : keyed_) {
    if (Overlaps(from, to, k.from, std::min(k.to, k.from + kTransmitTimeOut))) return true;
  }
  return false;
}

std::uint8_t Receiver::Receive(const Heard& byte) {
  std::uint8_t value = byte.value;
  // A collision with the other station's byte first in the order bytes leave
  // the air (end, then arrival) among those overlapping this one. Those
  // delivered are in heard_, in that order; every byte to come is later than
  // this one, and of each pending run only the next byte can overlap it.
  const Heard* first = nullptr;
  auto from = std::upper_bound(heard_.begin(), heard_.end(), byte.start,
                               [](TimePoint t, const Heard& h) { return t < h.end; });
  const TimePoint last_end = ByteStart(byte.end, 2);
  for (auto it = from; it != heard_.end() && it->end <= last_end; ++it) {
    if (it->station == byte.station) continue;
    if (!Overlaps(byte.start, byte.end, it->start, it->end)) continue;
    first = &*it;
    break;
  }
  Heard next{};
  bool next_found = false;
  if (first == nullptr || Later(*first, byte)) {
    for (const Pending& pending : pending_) {
      const Run* run = pending.run;
      if (run->station == byte.station) continue;
      const Heard h = HeardOf(*run, run->next);
      if (!Overlaps(byte.start, byte.end, h.start, h.end)) continue;
      if ((first == nullptr || Later(*first, h)) && (!next_found || Later(next, h))) {
        next = h;
        next_found = true;
      }
    }
    if (next_found) first = &next;
  }
  if (first != nullptr) {
    // The two signals mix into garbage, never into the byte sent.
    std::uint8_t mixed = static_cast<std::uint8_t>(value ^ first->value);
    value = mixed == value ? static_cast<std::uint8_t>(~value) : mixed;
  }
  for (int bit = 0; bit < 8; ++bit) {
    if (random_.Chance(impairments_.bit_error_rate)) value ^= static_cast<std::uint8_t>(1u << bit);
  }
  return value;
}

ReceiverUpdate Receiver::Update(TimePoint now) {
  ReceiverUpdate update;
  updated_at_ = std::max(updated_at_, now);
  // In order of their ends, then of arrival, as they left the air.
  while (!pending_.empty() && pending_.front().due <= updated_at_) {
    Pending top = pending_.front();
    pending_.pop_front();
    Run* next = top.run;
    const TimePoint next_end = top.due;
    const std::size_t index = next->next++;
    --pending_bytes_;
    if (next->next < next->bytes.size()) {
      top.due = next->ByteEnd(next->next);
      AddPending(top);
    }
    const Heard heard = HeardOf(*next, index);
    // In order as they left the air; one heard late goes in its place.
    if (heard_.empty() || Later(heard, heard_.back())) {
      heard_.push_back(heard);
    } else {
      heard_.insert(std::upper_bound(heard_.begin(), heard_.end(), heard,
                                     [](const Heard& a, const Heard& b) { return Later(b, a); }),
                    heard);
    }
    if (HeardWhileKeyed(heard.start, next_end)) continue;
    update.bytes.push_back(static_cast<char>(Receive(heard)));
  }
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
  if (!pending_.empty()) {
    if (pending_.front().due <= updated_at_) return updated_at_;  // heard late
    consider(pending_.front().due);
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
  // From the front only: a wake costs what it delivers, not what is kept. A
  // byte to come starts after now less a byte's time and the lateness of its
  // event, so none older can overlap it.
  const TimePoint overlap_horizon = updated_at_ - std::min(late_, kHistory);
  while (!heard_.empty() && heard_.front().end < overlap_horizon) heard_.pop_front();
  while (!runs_.empty() && runs_.front().next == runs_.front().bytes.size() &&
         ByteStart(runs_.front().start, runs_.front().bytes.size()) < overlap_horizon) {
    runs_.pop_front();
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
