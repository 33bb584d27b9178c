#pragma once
// The acknowledgement cycle beyond the program's own fields: when the wait
// after a send starts, what an expiry of the acknowledgement timer does, and
// the timing rules that keep LINKCHK's own timing from costing a message:
//
//  - every wait after a send is the full 91 ticks, counted from its end;
//  - an expiry held back while a send was on the line starts the wait afresh
//    at that send's end, so no send of this station follows another at once
//    (an acknowledgement goes out when it is due, whatever came just before);
//  - a retry into a busy channel, or onto bytes not read yet, waits a tick at
//    a time while the main loop receives;
//  - when another station's carrier was heard since the message last went out,
//    a counted retry waits a random 0 to 9 ticks more, so that two stations
//    whose sends collided do not collide again in lock step.

#include <cstdint>

#include "platform/random.h"

namespace control {
class Station;
}  // namespace control

namespace radio {

struct AckCycle {
  explicit AckCycle(std::uint64_t seed) : random(seed, "retry") {}

  // Another station was on the air (DSR off, or bytes came in) since this
  // station's message last went out.
  bool carrier_heard = false;
  bool retry_postponed = false;          // the random part of this retry's wait is done
  bool retry_waits_for_channel = false;  // a counted retry fell due in a busy channel
  platform::Random random;
};

// A send may start now: DSR is on (or the line has no modem lines) and nothing
// that has arrived waits unread, which the send's closing of the port would
// throw away. DSR found off counts as a carrier heard.
bool ChannelClear(control::Station& station);
// DSR was read off, or bytes were read: another station was on the air.
void CarrierHeard(control::Station& station);
// A counted retry waits for the channel to clear.
bool RetryWaits(const control::Station& station);
// The end of a Filtered-mode send outside Beacon mode: the wait for its
// acknowledgement starts, whole.
void AckWaitBegins(control::Station& station);
// A send of this station has ended (RTS is off again).
void SendEnded(control::Station& station);
// The handler of the acknowledgement timer: retransmits, or gives up.
void AckTimerTick(control::Station& station);

}  // namespace radio
