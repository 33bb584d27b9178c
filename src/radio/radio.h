#pragma once
// Radio link transmission: keyed sending, frames and the queue, the
// acknowledgement time-out, Beacon mode and text entry.

#include <functional>
#include <string>
#include <string_view>

#include "control/station.h"
#include "radio/ack_cycle.h"

namespace radio {

// Sum of the byte values modulo 512.
int TextSum(std::string_view text);

// The data frame for `text` with sequence byte `sequence`, without the final
// carriage return. `text` must not have a TextSum of 511.
std::string BuildDataFrame(std::string_view text, int sequence);

// The acknowledgement message without its final carriage return.
std::string AckMessage();

inline constexpr std::string_view kBeaconText =
    "Testing ...The quick brown fox jumped over the lazy dogs back! 1234567890";
inline constexpr std::string_view kTimeOutText = "*** Time out error! No acknowledge received! ***";

void TransmitMessage(control::Station& station);
void SendAck(control::Station& station);
// Close, open for transmitting, 9 ticks, write `bytes` + CR, 5 ticks, close,
// open for receiving. The optional hooks run right after the first and the
// second close.
void KeyedSend(control::Station& station, std::string_view bytes,
               const std::function<void()>& after_first_close = {},
               const std::function<void()>& after_second_close = {});
void OpenPort(control::Station& station, const std::string& options);
void ClosePort(control::Station& station);

// What Unfiltered mode sends, in either mode: once the channel is clear, a
// keyed send of `bytes` and a carriage return; no acknowledgement is awaited.
void SendRaw(control::Station& station, std::string_view bytes);

// The main loop has a send to make: an Unfiltered-mode line that waited for a
// clear channel, a queued frame with no acknowledgement pending, or a raw line.
bool SendDue(control::Station& station);
void SendDueMessage(control::Station& station);
// A line to send raw (SendRaw) from the main loop, once the channel is clear.
void QueueRawLine(control::Station& station, std::string line);

void QueueMessage(control::Station& station);
void TimeOut(control::Station& station);
void BeaconTick(control::Station& station);
void HandleTypedKey(control::Station& station);

// A notice in the receive window, in the window protocol's way (used when a
// message cannot be queued).
void ShowNotice(control::Station& station, std::string_view text);

}  // namespace radio
