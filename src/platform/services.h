#pragma once
// Everything a station reaches of the world, as references handed in by main,
// by the simulator's peer, or by a test.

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
