#include "sim/echo.h"

#include "radio/radio.h"

namespace sim {

void EchoKeyboard::Attach(control::Station& station) {
  station_ = &station;
  station.observers.text_shown = [this](std::string_view text) { pending_.emplace_back(text); };
}

std::string EchoKeyboard::Poll() {
  std::string key = inner_.Poll();
  if (!key.empty() || station_ == nullptr) return key;
  auto& s = station_->state;
  if (!pending_.empty() && s.FilterMode == 1 && s.BeaconOn == 0) {
    s.TxLine = std::move(pending_.front());
    pending_.pop_front();
    radio::QueueMessage(*station_);
  }
  return {};
}

}  // namespace sim
