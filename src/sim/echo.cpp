#include "sim/echo.h"

#include "radio/radio.h"

namespace sim {

namespace {
constexpr char kSync1 = '\xaa';
constexpr char kSync2 = '\x55';
constexpr std::string_view kAckHeader = "010101ACK";
// Sequence, two check bytes, length.
constexpr std::size_t kDataHeader = 4;
}  // namespace

void RawLines::Add(std::string_view bytes) {
  for (const char c : bytes) {
    switch (state_) {
      case State::kText:
        if (c == kSync2 && !line_.empty() && line_.back() == kSync1) {
          // A frame: what stood before it on the line was no line.
          line_.clear();
          header_.clear();
          state_ = State::kHeader;
        } else if (c == '\r') {
          lines_.push_back(std::move(line_));
          line_.clear();
        } else {
          line_ += c;
        }
        break;
      case State::kHeader:
        header_ += c;
        // An acknowledgement's first four bytes read like a data frame's header
        // with a length of 49; only its ninth byte tells them apart.
        if (header_.size() == kDataHeader && !kAckHeader.starts_with(header_)) {
          skip_ = static_cast<unsigned char>(header_.back()) + 1;  // text, CR
          state_ = State::kSkip;
        } else if (header_.size() > kDataHeader && !kAckHeader.starts_with(header_)) {
          skip_ = static_cast<unsigned char>(header_[kDataHeader - 1]) + 1 -
                  (header_.size() - kDataHeader);
          state_ = State::kSkip;
        } else if (header_ == kAckHeader) {
          skip_ = 1;  // CR
          state_ = State::kSkip;
        }
        break;
      case State::kSkip:
        if (--skip_ == 0) state_ = State::kText;
        break;
    }
  }
}

void RawLines::EndTransmission() {
  state_ = State::kText;
  line_.clear();
  header_.clear();
  skip_ = 0;
}

std::string RawLines::TakeLine() {
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

void EchoKeyboard::Attach(control::Station& station) {
  station_ = &station;
  control::Chain(station.observers.text_shown,
                 [this](std::string_view text) { pending_.emplace_back(text); });
  control::Chain(station.observers.bytes_received, [this](std::string_view bytes) {
    if (heard_from_start_) raw_.Add(bytes);
  });
  // Closing the port for a send cuts off what was arriving; after it, a
  // transmission may be under way.
  control::Chain(station.observers.send_begins, [this] {
    raw_.EndTransmission();
    heard_from_start_ = false;
  });
}

std::string EchoKeyboard::Poll() {
  std::string key = inner_.Poll();
  if (!key.empty() || station_ == nullptr) return key;
  auto& s = station_->state;
  // A clear channel with nothing left to read: any transmission has ended.
  if (station_->io.port.DsrIsOn() && station_->io.port.BytesWaiting() == 0) {
    raw_.EndTransmission();
    heard_from_start_ = true;
  }
  if (!pending_.empty() && s.FilterMode == 1 && s.BeaconOn == 0) {
    s.TxLine = std::move(pending_.front());
    pending_.pop_front();
    radio::QueueMessage(*station_);
  }
  // Sent at once, between passes of the main loop, as Unfiltered mode sends a
  // line: never from inside a send of the station's own.
  if (raw_.HasLine() && station_->sends_in_progress == 0 && s.BeaconOn == 0 &&
      radio::ChannelClear(*station_)) {
    radio::SendRaw(*station_, raw_.TakeLine());
  }
  return {};
}

}  // namespace sim
