/*
 * Follows one station through a virtual world and reports every rule of the link, the screen or
 * the state that it sees broken. The station's events drive it: the start of a send notes what is
 * being sent and why, and its end compares that with the air log and the modem's lines. An episode
 * ties together the transmissions of one data frame, from the first to the time-out, so that
 * retries and their timing can be judged. CheckStep adds the checks that hold between events.
 * Attach and Bind must both have run before the first event or step, since the handlers use the
 * station, the modem and the name without testing for them.
 */
#include "sim/support/link_invariants.h"

#include <algorithm>
#include <sstream>

#include "radio/radio.h"
#include "receive/receive.h"
#include "screen/screen.h"

namespace sim::testing {

namespace {

using platform::TicksToDuration;

const Duration kLead = TicksToDuration(9);
const Duration kTail = TicksToDuration(5);
const Duration kAckInterval = TicksToDuration(91);
const Duration kBeaconInterval = TicksToDuration(36);
// Retries leave out the first transmission, so a frame has five counted sends before it is given
// up.
constexpr int kRetriesBeforeTimeOut = 4;

// Times count nanoseconds, so 1,500,000,000 prints as "1.500 s".
std::string Seconds(TimePoint t) {
  std::ostringstream out;
  out.precision(3);
  out << std::fixed << static_cast<double>(t.count()) / 1e9 << " s";
  return out.str();
}

std::string RowText(const platform::VideoMemory& video, int row) {
  return video.RowText(row);
}

bool RowAttribute(const platform::VideoMemory& video, int row, int attribute) {
  for (int column = 1; column <= platform::kScreenColumns; ++column) {
    if (platform::CellAttr(video.At(row, column)) != attribute) return false;
  }
  return true;
}

// Without the cast a byte such as 0xAA would be negative where char is signed, and no comparison
// with it would hold.
int Byte(const std::string& bytes, std::size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

}  // namespace

// Adds up the counts of several stations or runs; the buffer size is a high-water mark, so the
// larger one is kept.
void InvariantCounts::Add(const InvariantCounts& o) {
  sends += o.sends;
  air += o.air;
  screens += o.screens;
  stale_status += o.stale_status;
  help_up += o.help_up;
  steps += o.steps;
  lines += o.lines;
  memory += o.memory;
  shows += o.shows;
  retries += o.retries;
  extra_sends += o.extra_sends;
  time_outs += o.time_outs;
  beacons += o.beacons;
  largest_rx_buffer = std::max(largest_rx_buffer, o.largest_rx_buffer);
}

// Counts checks made, not things that happened: a complete send adds two to sends, one at each
// end. stale_status is left out because those looks are already in screens, and help_up because
// nothing was compared then.
long InvariantCounts::Total() const {
  return sends + air + screens + steps + lines + memory + shows + retries + extra_sends +
         time_outs + beacons;
}

std::string InvariantCounts::Summary() const {
  std::ostringstream out;
  out << "sends " << sends << ", on the air " << air << ", screens " << screens
      << " (stale waiting " << stale_status << ", help up " << help_up << "), steps " << steps
      << ", line changes " << lines << ", bounds " << memory << ", shows " << shows << ", retries "
      << retries << ", uncounted resends " << extra_sends << ", time-outs " << time_outs
      << ", beacons " << beacons << "; largest RxBuffer " << largest_rx_buffer;
  return out.str();
}

StationInvariants::StationInvariants(const station::VirtualWorld& world, FailureSink fail)
    : world_(world), fail_(std::move(fail)) {}

// The listener keeps this object's address, so the object must stay in place for as long as the
// station can raise events.
void StationInvariants::Attach(control::Station& station) {
  station_ = &station;
  namespace ev = control::event;
  station.Listen([this](const control::StationEvent& event) {
    std::visit(control::Overloaded{
                   [&](const ev::SendBegins&) { this->SendBegins(); },
                   [&](const ev::SendEnds&) { this->SendEnds(); },
                   [&](const ev::TextShown& e) { this->TextShown(e.text); },
                   [&](const ev::MessageRefused&) { ++refusals_; },
                   [&](const ev::ModeChanged& e) {
                     // Leaving Filtered mode abandons the frame being retried, so a later send of
                     // the same bytes starts a new episode.
                     if (!e.filtered) episode_.active = false;
                   },
                   [&](const ev::BeaconChanged& e) {
                     // Turning the beacon on also abandons the retries and sets the first beacon
                     // 36 ticks ahead; turning it off sets nothing.
                     if (!e.on) return;
                     episode_.active = false;
                     beacon_due_ = Now() + kBeaconInterval;
                   },
                   [&](const ev::TimedOut&) { TimeOut(); },
                   [](const auto&) {},
               },
               event);
  });
}

void StationInvariants::Bind(station::VirtualStation& station) {
  handle_ = &station;
  modem_ = &station.modem();
  name_ = station.name();
}

TimePoint StationInvariants::Now() const {
  return station_->io.clock.Now();
}

// Checking goes on after a report, so a check that could not continue after a failure has to
// return by itself.
void StationInvariants::Fail(const std::string& what) {
  fail_("station " + name_ + " at " + Seconds(world_.Now()) + ": " + what);
}

void StationInvariants::SendBegins() {
  const auto& s = station_->state;
  const TimePoint now = Now();
  ++counts_.sends;
  if (++depth_ != 1) Fail("a send begins inside another send");
  begins_.push_back(now);
  const auto lines = modem_->LineHistory();
  // The latest line change must carry this very instant: a carrier raised earlier and left on does
  // not pass.
  if (lines.back() != LineChange{now, true, true}) Fail("a send begins without DTR and RTS on");

  const int kinds = (s.AckState == 1) + (s.TxState == 1) + (s.BeaconOn == 1);
  if (kinds != 1) Fail("a send that is not exactly one of ack, message or beacon");
  if (s.AckState == 1) {
    kind_ = TransmissionKind::kAck;
    sending_ = radio::AckMessage();
  } else {
    // Messages are numbered from 1 and use the queue slot of the same number, so slot 0 is never a
    // valid message.
    const bool queued = s.MsgNumber >= 1 && s.MsgNumber <= s.QueueCount &&
                        s.MsgNumber < static_cast<int>(s.MsgQueue.size());
    if (s.FilterMode == 1 || s.BeaconOn == 1) {
      if (!queued) Fail("a frame is sent that is not in the queue");
    }
    // Kept without the carriage return, which SendEnds adds before it compares with the air. A
    // number outside the queue gives an empty text instead of a read past its end.
    sending_ = s.MsgNumber >= 1 && s.MsgNumber < static_cast<int>(s.MsgQueue.size())
                   ? s.MsgQueue[static_cast<std::size_t>(s.MsgNumber)]
                   : std::string{};
    if (s.BeaconOn == 1) {
      kind_ = TransmissionKind::kBeacon;
      // The beacon text follows a six-byte header, as in any data frame.
      if (sending_.size() != 6 + radio::kBeaconText.size() ||
          sending_.substr(6) != radio::kBeaconText) {
        Fail("a beacon send without the beacon text");
      }
    } else if (s.FilterMode == 1) {
      kind_ = TransmissionKind::kData;
    } else {
      kind_ = TransmissionKind::kUnfiltered;
    }
  }
  if (kind_ == TransmissionKind::kBeacon || kind_ == TransmissionKind::kData)
    CheckDataFrame(sending_);

  // Any send after the last counted one, even an acknowledgement, may hold up the timer's work;
  // TimeOut then accepts a time later than the due one.
  if (episode_.active && now > episode_.counted_end) episode_.sent_since_counted = true;
  if (kind_ == TransmissionKind::kBeacon) {
    episode_.active = false;
    ++counts_.beacons;
    if (now != beacon_due_)
      Fail("a beacon at " + Seconds(now) + ", due at " + Seconds(beacon_due_));
    // The interval runs from the start of one beacon to the start of the next, so the length of
    // the send does not add to it.
    beacon_due_ = now + kBeaconInterval;
  }
  if (kind_ == TransmissionKind::kData) DataSendBegins(sending_, now);
  CheckScreen();
  CheckMemory();
}

// Sorts a data send into one of three kinds. A frame that is new, or whose episode has ended,
// opens an episode; the same frame sent from the timer handler is a counted retry; the same frame
// sent by the main loop is an extra send that uses up no retry.
void StationInvariants::DataSendBegins(const std::string& frame, TimePoint now) {
  const auto& timer = station_->timer;
  const bool timer_driven = station_->handler_running;
  Episode& e = episode_;
  bool counted = true;
  if (!e.active || e.frame != frame) {
    if (timer_driven) Fail("a timer-driven send of a frame that was not being retried");
    e = Episode{};
    e.active = true;
    e.frame = frame;
  } else if (timer_driven) {
    ++counts_.retries;
    // The fourth retry is the fifth transmission and still allowed; a fifth retry would be the
    // sixth.
    if (++e.retries > kRetriesBeforeTimeOut) Fail("a sixth counted transmission of one frame");
  } else {
    counted = false;
    ++counts_.extra_sends;
    if (!OtherBytesArrived(e.last_end, now)) {
      Fail("a frame is sent again by the main loop although nothing arrived since its last send");
    }
    // An extra send must leave the countdown running, or it would put off the time-out of the
    // frame.
    if (!timer.enabled()) Fail("an uncounted resend stopped the acknowledgement timer");
  }
  if (counted) {
    if (timer.enabled()) Fail("a counted send with the acknowledgement timer running");
    // The timer is stopped during a counted send with its countdown already loaded. Zero is
    // refused too: the wait must be more than 0 and at most 91 ticks.
    if (timer.remaining() <= Duration{0} || timer.remaining() > kAckInterval) {
      Fail("a frozen countdown outside 0 to 91 ticks");
    }
    e.countdown = timer.remaining();
    e.counted_send_open = true;
  }
  ++e.sends;
}

// Some byte of another station ended in (after, until]: only then can a data
// frame have been completed in this station's buffer.
bool StationInvariants::OtherBytesArrived(TimePoint after, TimePoint until) const {
  const auto& log = world_.AirLog();
  // The walk from the newest entry stops at the first one unkeyed by `after`, which relies on the
  // log being in order of key-down.
  for (auto it = log.rbegin(); it != log.rend() && it->key_down > after; ++it) {
    if (it->station == name_ || it->bytes.empty()) continue;
    // The run must end after `after` and its first byte must be complete by `until`; a run still
    // going at `until` counts as soon as one byte of it has arrived.
    if (it->last_byte_end > after && ByteStart(it->first_byte_start, 1) <= until) return true;
  }
  return false;
}

void StationInvariants::SendEnds() {
  const TimePoint now = Now();
  ++counts_.sends;
  if (--depth_ != 0) Fail("send nesting is " + std::to_string(depth_) + " after a send");
  ends_.push_back(now);
  if (modem_->LineHistory().back() != LineChange{now, true, false} || !modem_->IsOpen()) {
    Fail("a send ends without the port open with DTR on and RTS off");
  }
  // Comes after the end is recorded, so that the fall of RTS is checked against this send's own
  // end.
  CheckLines();

  // The transmission the key-down has just completed.
  const auto& log = world_.AirLog();
  // Another station's transmission may be the newest in the log, so this looks for the newest of
  // our own. Its key-up must match the last recorded start, or an older send would pass for this
  // one.
  auto it = log.rbegin();
  while (it != log.rend() && it->station != name_) ++it;
  ++counts_.air;
  if (it == log.rend() || it->key_up != begins_.back() || it->key_down > now) {
    Fail("a send is missing from the air log");
  } else {
    const std::string written = sending_ + '\r';
    if (it->bytes != written) Fail("the air carried other bytes than the send wrote");
    // The bytes must also run without a gap: with n bytes written, the last has to end where byte
    // n would start.
    if (it->first_byte_start != it->key_up + kLead ||
        it->last_byte_end != ByteStart(it->first_byte_start, written.size()) ||
        it->key_down != it->last_byte_end + kTail) {
      Fail("a send without the 9-tick lead and the 5-tick tail");
    }
  }

  // Every data send moves last_end, from which arriving bytes are looked for, but only a counted
  // one moves counted_end, from which the time-out is reckoned.
  if (kind_ == TransmissionKind::kData && episode_.active) {
    episode_.last_end = now;
    if (episode_.counted_send_open) {
      episode_.counted_end = now;
      episode_.counted_send_open = false;
      episode_.sent_since_counted = false;
    }
  }
  CheckScreen();
  CheckMemory();
}

void StationInvariants::TextShown(std::string_view text) {
  const auto& s = station_->state;
  ++counts_.shows;
  shown_.emplace_back(text);
  if (s.FilterMode != 1 || s.BeaconOn != 0) Fail("a text shown outside Filtered mode");
  // RxPos counts from 1 and the sequence byte is at index 2 of the frame, so a frame at RxPos 1
  // has it at index 2 of the buffer.
  const auto at = static_cast<std::size_t>(s.RxPos - 1 + 2);
  if (s.RxPos < 1 || at >= s.RxBuffer.size()) {
    Fail("a text shown without its frame in the buffer");
    return;
  }
  const int seq = Byte(s.RxBuffer, at);
  // A frame sent again after a lost answer has the same number and must not be shown again. Only
  // the last number is kept, so one may come back after another has been shown.
  if (seq == last_shown_seq_) {
    Fail("sequence " + std::to_string(seq) + " shown twice in a row");
  }
  last_shown_seq_ = seq;
  CheckScreen();
}

void StationInvariants::TimeOut() {
  ++time_outs_;
  ++counts_.time_outs;
  const Episode& e = episode_;
  const TimePoint now = Now();
  if (!e.active) {
    Fail("a time-out without a frame being retried");
  } else {
    if (e.retries != kRetriesBeforeTimeOut) {
      Fail("a time-out after " + std::to_string(e.retries + 1) + " counted transmissions of " +
           std::to_string(e.sends));
    }
    // The countdown frozen during the last counted send runs on from its end: an end at 30 s with
    // 91 ticks left is due about 5 s later. Being early is always a failure, being late only if
    // nothing was sent in between.
    const TimePoint due = e.counted_end + e.countdown;
    if (now < due || (!e.sent_since_counted && now != due)) {
      Fail("a time-out at " + Seconds(now) + ", due at " + Seconds(due));
    }
  }
  episode_.active = false;
  const auto& s = station_->state;
  // After giving up, the station must be as if nothing had been queued, or the next message would
  // inherit an old attempt count or a running timer.
  if (s.QueueCount != 0 || s.MsgNumber != 1 || s.AckPending != 0 || s.AttemptCount != 0 ||
      !s.AttemptText.empty() || station_->timer.enabled()) {
    Fail("a time-out leaves a transfer or the timer going");
  }
  // On the row above the receive position (window row RxRow - 1 is screen row
  // RxRow), or one more up when it filled its row to column 80 and the line
  // end left a blank row.
  if (s.HelpShown == 0) {
    const auto& video = station_->video;
    const std::string_view text = radio::kTimeOutText;
    const bool above = RowText(video, s.RxRow).find(text) != std::string::npos;
    // RxRow of at least 3 keeps this look one row higher off the status line in row 1.
    const bool filled = s.RxRow >= 3 && RowText(video, s.RxRow - 1).ends_with(text);
    if (!above && !filled) Fail("no time-out message above the receive position");
  }
  CheckScreen();
}

void StationInvariants::CheckScreen() {
  const auto& s = station_->state;
  const auto& video = station_->video;
  // The help covers the normal screen, so none of the rows below can be compared while it is up.
  if (s.HelpShown != 0) {
    ++counts_.help_up;
    return;
  }
  ++counts_.screens;
  const std::string row1 = RowText(video, 1);
  if (row1 != receive::StatusLineText(s)) {
    // A data frame clears AckPending without a redraw; the main loop's resend
    // of the frame awaited redraws, once it has the channel. Meanwhile it waits
    // for a clear channel in the main loop, not yet keyed.
    bool stale = false;
    if (s.AckPending == 0 && s.AckReceived == 0 && s.QueueCount >= 1 && s.TxState == 0 &&
        s.AckState == 0 && s.FilterMode == 1 && s.BeaconOn == 0 && radio::SendDue(*station_) &&
        station_->sends_in_progress <= 1 && depth_ == 0) {
      // Rebuilds the line as it was drawn while the acknowledgement was still awaited; a stale
      // line passes only if it is exactly that one.
      control::ProgramState before;
      before.AckPending = 1;
      before.ModeLabel = s.ModeLabel;
      stale = row1 == receive::StatusLineText(before);
    }
    if (stale) {
      ++counts_.stale_status;
    } else {
      Fail("status line \"" + row1 + "\" where the flags give \"" + receive::StatusLineText(s) +
           "\"");
    }
  }
  if (!RowAttribute(video, 1, s.BeaconOn == 1 ? 0xF0 : 0x70)) Fail("status line colours");
  if (RowText(video, 14) != screen::DividerLine() || !RowAttribute(video, 14, 0x70)) {
    Fail("row 14 is not the divider line");
  }
  if (RowText(video, 25) != screen::KeyLegendLine() || !RowAttribute(video, 25, 0x70)) {
    Fail("row 25 is not the key legend");
  }
}

void StationInvariants::CheckMemory() {
  const auto& s = station_->state;
  ++counts_.memory;
  counts_.largest_rx_buffer = std::max(counts_.largest_rx_buffer, s.RxBuffer.size());
  // The cap may be exceeded by the chunk last read, but by no more than that.
  if (s.RxBuffer.size() > receive::kRxBufferCap + s.RxChunk.size()) {
    Fail("RxBuffer holds " + std::to_string(s.RxBuffer.size()) + " bytes");
  }
  // Slot 0 holds no message, so a queue of 101 slots has room for 100.
  const int last_index = static_cast<int>(s.MsgQueue.size()) - 1;
  if (s.QueueCount < 0 || s.QueueCount > last_index) {
    Fail("QueueCount " + std::to_string(s.QueueCount) + " in a queue of " +
         std::to_string(last_index));
  }
  // With an empty queue any number from 1 up is accepted; otherwise it must name a queued message.
  if (!(s.MsgNumber >= 1 && (s.MsgNumber <= s.QueueCount || s.QueueCount == 0))) {
    Fail("MsgNumber " + std::to_string(s.MsgNumber) + " with QueueCount " +
         std::to_string(s.QueueCount));
  }
  if (s.TxCharCount < 0 || s.TxCharCount > 128) {
    Fail("TxCharCount " + std::to_string(s.TxCharCount));
  }
  // Rows count within their window: 12 for receiving, screen rows 2 to 13, and 10 for sending,
  // between the divider and the key legend.
  if (s.RxRow < 1 || s.RxRow > 12 || s.RxCol < 1 || s.RxCol > 80 || s.TxRow < 1 || s.TxRow > 10 ||
      s.TxCol < 1 || s.TxCol > 80) {
    Fail("a cursor field outside its window");
  }
}

// RTS rises exactly when a send begins and falls before that send ends.
void StationInvariants::CheckLines() {
  const auto lines = modem_->LineHistory();
  const std::uint64_t total = modem_->LineChangeCount();
  // The modem keeps only its latest line changes but counts them all, which gives the number of
  // the oldest one kept. With 1000 changes and 200 kept that is 800; if 790 had been checked, 10
  // are reported as missed and checking resumes at 800.
  const std::uint64_t first = total - lines.size();
  if (lines_seen_ < first) {
    Fail(std::to_string(first - lines_seen_) + " line changes were trimmed before being checked");
    lines_seen_ = first;
  }
  for (; lines_seen_ < total; ++lines_seen_) {
    const LineChange& change = lines[lines_seen_ - first];
    ++counts_.lines;
    if (change.rts && !rts_) {
      // Rises and starts are paired by position: the third rise of RTS must have the time of the
      // third recorded send.
      if (rises_ >= begins_.size() || begins_[rises_] != change.time) {
        Fail("RTS on at " + Seconds(change.time) + " outside a send");
      }
      ++rises_;
    } else if (!change.rts && rts_) {
      // The send that this fall belongs to. Its end may not be recorded yet when a check runs
      // inside the send, and then there is nothing to compare.
      const std::size_t send = rises_ - 1;
      if (send < ends_.size() && change.time > ends_[send]) Fail("RTS still on after a send");
    }
    rts_ = change.rts;
  }
}

// Meant to be called from outside the event handlers, between steps of the world. The line changes
// are caught up first, because the count of rises compared below depends on them.
void StationInvariants::CheckStep() {
  ++counts_.steps;
  CheckLines();
  if (modem_->Keyed() != (depth_ == 1)) {
    Fail(depth_ == 1 ? "unkeyed inside a send" : "keyed outside a send");
  }
  if (depth_ == 0 && !modem_->IsOpen()) Fail("the port is closed between sends");
  if (rises_ != begins_.size()) Fail("a send began without RTS rising");
  // Each time-out and each refused message beeps once, and nothing else may beep.
  if (handle_->beeps() != time_outs_ + refusals_) {
    Fail(std::to_string(handle_->beeps()) + " beeps for " + std::to_string(time_outs_) +
         " time-outs and " + std::to_string(refusals_) + " refused messages");
  }
  CheckScreen();
  CheckMemory();
}

// Takes the frame without its carriage return: two fixed bytes, the sequence, two check bytes, the
// length and then the text. The size is tested first so that no index runs past a short frame.
void StationInvariants::CheckDataFrame(const std::string& frame) {
  if (frame.size() < 6 || Byte(frame, 0) != 0xAA || Byte(frame, 1) != 0x55 ||
      Byte(frame, 5) != static_cast<int>(frame.size() - 6)) {
    Fail("a malformed data frame");
    // Without this return, a frame shorter than six bytes would make substr throw.
    return;
  }
  const int sum = radio::TextSum(std::string_view(frame).substr(6));
  // The sum of a text can exceed one byte, so it is split over two: 294 for "abc" travels as 39
  // and 255.
  if (Byte(frame, 3) + Byte(frame, 4) != sum) Fail("data frame check bytes do not add up");
}

}  // namespace sim::testing
