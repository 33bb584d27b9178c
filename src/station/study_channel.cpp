#include "station/study_channel.h"

#include <algorithm>

namespace station {

namespace {
// A transmission ends within its modem's time-out of its key-up, and they come
// in the order they end: one that ended this long before the latest can
// overlap nothing still to come.
constexpr Duration kSettled = sim::kAirEventWindow;
}  // namespace

void ChannelWatch::Add(const sim::Transmission& t) {
  ++transmissions_;
  // The carrier's span, merged into those not yet settled.
  Span span{t.key_up, t.key_down};
  auto at =
      std::find_if(busy_.begin(), busy_.end(), [&](const Span& s) { return s.to >= span.from; });
  while (at != busy_.end() && at->from <= span.to) {
    span.from = std::min(span.from, at->from);
    span.to = std::max(span.to, at->to);
    at = busy_.erase(at);
  }
  busy_.insert(at, span);

  if (!t.bytes.empty()) {
    Data data{{t.first_byte_start, t.last_byte_end}};
    for (Data& other : data_) {
      if (other.span.from < data.span.to && data.span.from < other.span.to) {
        if (!other.collided) ++collided_;
        other.collided = true;
        data.collided = true;
      }
    }
    if (data.collided) ++collided_;
    data_.push_back(data);
  }
  Settle(t.key_down);
}

void ChannelWatch::Settle(TimePoint latest_down) {
  while (!busy_.empty() && busy_.front().to + kSettled < latest_down) {
    settled_busy_ += busy_.front().to - busy_.front().from;
    busy_.pop_front();
  }
  // Not in order of their ends, so those behind one still recent wait for it.
  while (!data_.empty() && data_.front().span.to + kSettled < latest_down) data_.pop_front();
}

stats::ChannelFigures ChannelWatch::Figures() const {
  stats::ChannelFigures figures;
  figures.busy = settled_busy_;
  for (const Span& s : busy_) figures.busy += s.to - s.from;
  figures.transmissions = transmissions_;
  figures.collided = collided_;
  return figures;
}

}  // namespace station
