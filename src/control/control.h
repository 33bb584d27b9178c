#pragma once
// Program control: startup, the main loop and its timer event, safe points,
// the end of the program, function keys and the transfer reset.

#include <string>
#include <string_view>

#include "control/station.h"
#include "platform/services.h"

namespace control {

// What startup found on the command line.
enum class StartupOutcome { kRunning, kUsageError, kPortNotFound };

// The port digit that `command_tail` selects (1 to 4), or 0 for none. Leading
// blanks are removed; the rest must match "/N" or "/ N" exactly.
int MatchPortSwitch(std::string_view command_tail);

// The two startup texts, byte for byte, each line ended by "\n".
std::string UsageText();
std::string PortNotFoundText(int port_number);

// Startup up to opening the port for receiving. On kUsageError or
// kPortNotFound nothing has been drawn or opened.
StartupOutcome Startup(Station& station);

// Arms the acknowledgement timer and runs the main loop; entered again (as a
// loop, not a call) every time Beacon mode ends. Ends only by throwing.
[[noreturn]] void MainLoopEntry(Station& station);

// One pass of the main loop. Returns false when Beacon mode has just ended and
// the loop must continue at MainLoopEntry.
bool MainLoopPass(Station& station);

// Runs the timer on to now and, unless a handler is running or a send is on
// the line, the pending handler. Also ends the program when a signal asked.
void SafePoint(Station& station);

// Waits until `deadline` or until something in `wake` may be ready, bringing
// the terminal up to date first. Looks again every 5 ms where DSR must be polled.
void IdleUntil(Station& station, platform::TimePoint deadline, platform::WakeOn wake);

// Waits exactly `ticks` PC clock ticks from now, serving safe points.
void WaitTicks(Station& station, int ticks);

// The next key: one held back during a send first, else the keyboard's.
std::string NextKey(Station& station);
// Reads the keyboard while a send starts or waits: Escape ends the program at
// once, any other key is held for after the send.
void HoldKeys(Station& station);
[[noreturn]] void Shutdown(Station& station);

void HandleFunctionKey(Station& station);
// Ends Beacon mode. The caller continues at MainLoopEntry.
void StopBeacon(Station& station);
void ToggleFilterMode(Station& station);
void ResetTransfer(Station& station);

}  // namespace control
