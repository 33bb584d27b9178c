// Keys read while a send starts or waits for a clear channel are kept, not
// lost: they are handled after the send, in the order typed.

#include "control/control.h"

namespace control {

namespace {
constexpr char kEscape = 27;
}  // namespace

std::string NextKey(Station& station) {
  if (station.held_keys.empty()) return station.io.keyboard.Poll();
  std::string key = std::move(station.held_keys.front());
  station.held_keys.pop_front();
  return key;
}

void HoldKeys(Station& station) {
  for (std::string key = station.io.keyboard.Poll(); !key.empty();
       key = station.io.keyboard.Poll()) {
    if (key.size() == 1 && key[0] == kEscape) Shutdown(station);
    station.held_keys.push_back(std::move(key));
  }
}

}  // namespace control
