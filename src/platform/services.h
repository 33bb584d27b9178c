#pragma once
// Everything a station reaches of the world, as references: the devices
// whoever runs it has made, with stand-ins for those it has not, put together
// by the one assembly of a station (station/assembly.h).

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/port_presence.h"
#include "platform/presenter.h"
#include "platform/serial_port.h"
#include "platform/sound.h"
#include "platform/stop_signal.h"

namespace platform {

struct Services {
  TickClock& clock;
  Keyboard& keyboard;
  SerialPort& port;
  Presenter& presenter;
  Sound& sound;
  StopSignal& stop;
  PortPresence& presence;
};

}  // namespace platform
