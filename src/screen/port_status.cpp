// The two reads of serial hardware state, in the program's -1 / 0 convention.

#include "screen/screen.h"

namespace screen {

int ComPortBase(control::Station& station, int port_number) {
  // The addresses a PC's BIOS gives COM1 to COM4.
  constexpr int kBase[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  if (port_number < 1 || port_number > 4) return 0;
  return station.io.presence.Present(port_number) ? kBase[port_number - 1] : 0;
}

int DsrIsOn(control::Station& station, int /*port_number*/) {
  return station.io.port.DsrIsOn() ? -1 : 0;
}

}  // namespace screen
