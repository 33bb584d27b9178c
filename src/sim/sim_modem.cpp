/*
 * Turns calls on a serial port into timed air events and feeds the air events of other stations
 * through the receiver into an input buffer. Outgoing, a change of RTS or a Write builds an event
 * under the lock and hands it to the sink after the lock is released. Incoming, Hear only queues
 * with the receiver; bytes and DSR changes surface when UpdateLocked moves the receiver to a given
 * time. The port's polls and the channel's Update share that step, so whatever alters the receiver
 * must first clear receiver_current_.
 */
#include "sim/sim_modem.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

SimModem::SimModem(std::string station, std::string channel, ModemClock& clock, AirSink& air,
                   Impairments impairments, std::uint64_t seed, ModemChannel kind)
    : station_(std::move(station)),
      channel_(std::move(channel)),
      clock_(clock),
      air_(air),
      mutex_(kind == ModemChannel::kBetweenThreads),
      receiver_(station_, impairments, seed,
                kind == ModemChannel::kVirtual ? Receiver::kLateOnVirtualTime
                                               : Receiver::kLateBetweenProcesses) {
  lines_.push_back({clock_.Now(), false, false});
}

// Leaves `event` untouched when RTS stays as it was, so callers take an empty station name to mean
// there is nothing to transmit.
void SimModem::SetLinesLocked(TimePoint now, bool dtr, bool rts, AirEvent* event) {
  if (rts && !rts_) {
    keyed_at_ = now;
    receiver_.OwnKeyUp(now);
    receiver_current_ = false;
    *event = {AirEventKind::kKeyUp, station_, now, {}};
  } else if (!rts && rts_) {
    receiver_.OwnKeyDown(now);
    receiver_current_ = false;
    *event = {AirEventKind::kKeyDown, station_, now, {}};
  }
  if (dtr != dtr_ || rts != rts_) {
    // Dropping the older half at once makes erasing rare. At 512 entries the next change removes
    // 256 and leaves 257, with lines_dropped_ keeping the total right at 513.
    if (lines_.size() == 2 * kLineHistoryKept) {
      lines_.erase(lines_.begin(), lines_.begin() + kLineHistoryKept);
      lines_dropped_ += kLineHistoryKept;
    }
    lines_.push_back({now, dtr, rts});
  }
  dtr_ = dtr;
  rts_ = rts;
}

void SimModem::SignalInputLocked() {
  if (wake_ != nullptr) wake_->InputReady(!input_.empty());
}

void SimModem::Open(const platform::LineSettings& settings) {
  AirEvent event;
  event.station.clear();
  {
    std::lock_guard lock(mutex_);
    TimePoint now = clock_.Now();
    // Runs while open_ still has its old value, so bytes that arrived at a closed port up to now
    // are discarded and not taken for new input.
    UpdateLocked(now);
    open_ = true;
    input_.clear();
    SignalInputLocked();
    SetLinesLocked(now, true, settings.rts_on, &event);
  }
  // Sent with the lock released: a sink that reaches back into this modem would otherwise block on
  // a mutex its own thread holds.
  if (!event.station.empty()) air_.Transmit(event);
}

void SimModem::Close() {
  AirEvent event;
  {
    std::lock_guard lock(mutex_);
    TimePoint now = clock_.Now();
    UpdateLocked(now);
    open_ = false;
    input_.clear();
    SignalInputLocked();
    SetLinesLocked(now, false, false, &event);
  }
  if (!event.station.empty()) air_.Transmit(event);
}

std::size_t SimModem::Write(std::string_view bytes) {
  AirEvent event;
  TimePoint start;
  TimePoint end;
  {
    std::lock_guard lock(mutex_);
    if (!open_) throw std::logic_error("write on the closed port of " + Describe());
    start = std::max(clock_.Now(), line_free_at_);
    end = ByteStart(start, bytes.size());
    // Claimed before the wait, so a Write overlapping this one starts where it ends. Time on the
    // line passes even with RTS off, when no event is made.
    line_free_at_ = end;
    if (rts_) {
      const TimePoint carrier_up = keyed_at_ + kKeyUpTime;
      const TimePoint carrier_end = keyed_at_ + kTransmitTimeOut;
      // The carried bytes are the range from `first` up to but not including `last`: leading ones
      // that start before the carrier is up are skipped, and trailing ones that end after the
      // time-out are cut. An empty range sends nothing.
      std::size_t first = 0;
      while (first < bytes.size() && ByteStart(start, first) < carrier_up) ++first;
      std::size_t last = first;
      while (last < bytes.size() && ByteStart(start, last + 1) <= carrier_end) ++last;
      if (first < last) {
        event = {AirEventKind::kBytes, station_, ByteStart(start, first),
                 std::string(bytes.substr(first, last - first))};
      }
    }
  }
  if (!event.station.empty()) air_.Transmit(event);
  if (clock_.SleepUnlessStopped(end)) return bytes.size();
  // Cut short: the bytes that had left by now went, the rest not.
  std::size_t sent = 0;
  {
    // A stop 20 ms after the start counts 2 bytes: the second ended at about 16.7 ms, the third
    // would end at 25 ms.
    std::lock_guard lock(mutex_);
    const TimePoint now = clock_.Now();
    while (sent < bytes.size() && ByteStart(start, sent + 1) <= now) ++sent;
    line_free_at_ = std::min(line_free_at_, now);
  }
  // Called after the block above has released the lock, since Close takes it again.
  Close();
  return sent;
}

std::size_t SimModem::BytesWaiting() {
  std::lock_guard lock(mutex_);
  UpdateLocked(clock_.Now());
  return input_.size();
}

// Does not bring the receiver up to date, so it returns only what an earlier update put in the
// buffer, and less than `count` when less is there.
std::string SimModem::Read(std::size_t count) {
  std::lock_guard lock(mutex_);
  count = std::min(count, input_.size());
  std::string out = input_.substr(0, count);
  input_.erase(0, count);
  if (input_.empty()) SignalInputLocked();
  return out;
}

bool SimModem::DsrIsOn() {
  std::lock_guard lock(mutex_);
  UpdateLocked(clock_.Now());
  // Must follow the update, which may itself set the flag for a change this very call reports.
  dsr_unread_ = false;
  if (wake_ != nullptr) wake_->DsrRead();
  return receiver_.dsr();
}

std::string SimModem::Describe() const {
  return "simulated KM-450 of station " + station_ + " on channel " + channel_;
}

void SimModem::Hear(const AirEvent& event) {
  std::lock_guard lock(mutex_);
  receiver_current_ = false;
  // The window is tested first, so an event timed too far away never reaches the receiver's time
  // arithmetic.
  if (!WithinWindow(event.time, clock_.Now(), kAirEventWindow) || !receiver_.Hear(event)) {
    ++dropped_events_;
  }
}

void SimModem::StationGone(const std::string& station) {
  std::lock_guard lock(mutex_);
  receiver_current_ = false;
  receiver_.StationGone(station, clock_.Now());
}

std::vector<std::string> SimModem::KeyedStations() const {
  std::lock_guard lock(mutex_);
  return receiver_.KeyedStations();
}

bool SimModem::AnyoneKeyed() const {
  std::lock_guard lock(mutex_);
  return receiver_.AnyoneKeyed();
}

ModemUpdate SimModem::Update(TimePoint now) {
  std::lock_guard lock(mutex_);
  return UpdateLocked(now);
}

// News is returned once, to whichever caller gets here first. BytesWaiting and DsrIsOn ignore the
// result, so a later Update at the same time returns nothing; the wake handler and dsr_unread_
// still carry it.
ModemUpdate SimModem::UpdateLocked(TimePoint now) {
  // A station polls its port again and again at one moment: once the
  // receiver has been brought up to it, it has nothing more until it hears
  // something or the radio is keyed or unkeyed.
  if (receiver_current_ && now == receiver_updated_at_) return {};
  receiver_current_ = true;
  receiver_updated_at_ = now;
  ReceiverUpdate r = receiver_.Update(now);
  ModemUpdate update;
  if (open_ && !r.bytes.empty() && input_.size() < kMaxInputBytes) {
    // Fills the room left and loses the rest: with 65530 bytes unread, 10 arriving add 6.
    input_.append(r.bytes, 0, kMaxInputBytes - input_.size());
    update.bytes_delivered = true;
    SignalInputLocked();
  }
  if (r.dsr_changed) {
    update.dsr_changed = true;
    dsr_unread_ = true;
    if (wake_ != nullptr) wake_->DsrChanged();
  }
  return update;
}

TimePoint SimModem::NextChange() {
  std::lock_guard lock(mutex_);
  return receiver_.NextChange();
}

void SimModem::SetWakeHandler(ModemWakeHandler* handler) {
  std::lock_guard lock(mutex_);
  wake_ = handler;
}

void SimModem::SetImpairments(Impairments impairments) {
  std::lock_guard lock(mutex_);
  receiver_current_ = false;
  receiver_.SetImpairments(impairments);
}

std::vector<LineChange> SimModem::LineHistory() const {
  std::lock_guard lock(mutex_);
  const std::size_t from = lines_.size() > kLineHistoryKept ? lines_.size() - kLineHistoryKept : 0;
  return {lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end()};
}

std::uint64_t SimModem::LineChangeCount() const {
  std::lock_guard lock(mutex_);
  return lines_dropped_ + lines_.size();
}

std::uint64_t SimModem::DroppedEvents() const {
  std::lock_guard lock(mutex_);
  return dropped_events_;
}

bool SimModem::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool SimModem::DsrChangeUnread() const {
  std::lock_guard lock(mutex_);
  return dsr_unread_;
}

bool SimModem::Keyed() const {
  std::lock_guard lock(mutex_);
  return rts_;
}

}  // namespace sim
