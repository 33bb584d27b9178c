#include "station/echo.h"

#include "radio/radio.h"

namespace station {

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

void EchoHabit::Attach(control::Station& station) {
  using namespace control::event;
  station.Listen([this, &station](const control::StationEvent& happened) {
    std::visit(control::Overloaded{
                   [&](const TextShown& e) {
                     station.Post([text = std::string(e.text)](control::Station& s) {
                       if (s.state.FilterMode != 1 || s.state.BeaconOn != 0) return;
                       s.state.TxLine = text;
                       radio::QueueMessage(s);
                     });
                   },
                   [&](const BytesReceived& e) {
                     if (!heard_from_start_) return;
                     raw_.Add(e.bytes);
                     while (raw_.HasLine()) {
                       station.Post([line = raw_.TakeLine()](control::Station& s) {
                         radio::QueueRawLine(s, line);
                       });
                     }
                   },
                   // Closing the port for a send cuts off what was arriving; after
                   // it, a transmission may be under way.
                   [&](const SendBegins&) {
                     raw_.EndTransmission();
                     heard_from_start_ = false;
                   },
                   // A clear channel with nothing left to read: any transmission has ended.
                   [&](const DsrChanged& e) {
                     if (!e.on || station.io.port.BytesWaiting() != 0) return;
                     raw_.EndTransmission();
                     heard_from_start_ = true;
                   },
                   [](const auto&) {},
               },
               happened);
  });
}

}  // namespace station
