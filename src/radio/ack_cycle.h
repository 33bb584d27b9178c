#pragma once
// The acknowledgement cycle beyond the program's own fields: the timer's use
// as the acknowledgement timer, when a wait starts, what an expiry does, and
// the timing rules that keep LINKCHK's own timing from costing a message:
//
//  - a message's first wait, and the wait after each counted retry, is the
//    full 91 ticks from the end of that send;
//  - a resend after another station's data frame runs on the countdown, so
//    that a busy channel holds off neither the counted retries nor the time-out;
//  - an expiry held back while a send was on the line starts the wait afresh
//    at that send's end, so that a retry does not key up at once into the
//    answer to that send; once a wait, so that a channel busier than that
//    cannot hold the message for ever (held again, it goes as below);
//  - a counted retry into a busy channel, or onto bytes not read yet, waits a
//    tick at a time while the main loop receives;
//  - a counted retry waits a random 0 to 9 ticks more when another station's
//    carrier was heard since the message last went out, so that two stations
//    whose sends collided do not collide again in lock step;
//  - where DSR cannot tell (a line without modem lines) a station hears no
//    carrier, nor a frame that came during its own send: every counted retry
//    waits a random 0 to 5 lengths of its own send more, so that two sends
//    that met move apart by whole sends;
//  - the time-out waits for nothing: it needs no clear channel, and comes at
//    its expiry or at the end of the send on the line then.

#include <cstdint>

#include "platform/random.h"
#include "platform/time.h"

namespace control {
class Station;
}  // namespace control

namespace radio {

class AckCycle {
 public:
  explicit AckCycle(std::uint64_t seed) : random_(seed, "retry") {}

  // MainLoopEntry: the timer becomes the acknowledgement timer, its countdown
  // whole and not running.
  void Arm(control::Station& station);
  // A send may start now: DSR is on (or the line has no modem lines) and
  // nothing that has arrived waits unread, which the send's closing of the
  // port would throw away. DSR found off counts as a carrier heard.
  bool ChannelClear(control::Station& station);
  // DSR was read off, or bytes were read: another station was on the air.
  void CarrierHeard() { carrier_heard_ = true; }
  // A counted retry is due and waits for the channel (the main loop reads the
  // port meanwhile, DSR on or not).
  bool RetryWaits(const control::Station& station) const;

  // A Filtered-mode send of the awaited frame outside Beacon mode has ended
  // (the port is open for receiving again); it was keyed for `length`.
  void FrameSendEnds(control::Station& station, platform::Duration length);
  // Any send of this station has ended (RTS is off again).
  void SendEnded(control::Station& station);
  // The handler of the acknowledgement timer: retransmits, or gives up.
  void AckTimerTick(control::Station& station);

 private:
  // The retry about to go out is counted; the countdown stops for it.
  void CountRetry(control::Station& station);
  // The random part of a counted retry's wait, in ticks.
  int ExtraTicks(const control::Station& station);

  // Another station was on the air since the message last went out.
  bool carrier_heard_ = false;
  // The countdown to a counted retry has run out; the retry waits for the
  // channel or for its random part.
  bool retry_due_ = false;
  bool extra_done_ = false;           // the random part of this retry's wait is done
  bool wait_restarted_ = false;       // a held expiry has started this wait afresh
  platform::Duration send_length_{};  // of the message's last send
  platform::Random random_;
};

}  // namespace radio
