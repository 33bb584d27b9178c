#pragma once
// A study's view of the channel: how long some carrier was up, and how many
// transmissions had their bytes on the air together with another's (garbled
// at every receiver). Fed the air log's transmissions as they end; keeps only
// those recent enough to overlap one still to come, so its memory stays flat
// however long the study runs, and its cost grows with transmissions times
// the few on the air at once.

#include <deque>

#include "sim/air.h"
#include "stats/study_figures.h"

namespace station {

using platform::Duration;
using platform::TimePoint;

class ChannelWatch {
 public:
  void Add(const sim::Transmission& transmission);
  // Everything added so far, counted.
  stats::ChannelFigures Figures() const;

 private:
  struct Span {
    TimePoint from{};
    TimePoint to{};
  };
  struct Data {
    Span span;
    bool collided = false;
  };
  void Settle(TimePoint latest_down);

  std::deque<Span> busy_;  // merged, in order; not yet settled
  std::deque<Data> data_;  // recent transmissions with bytes
  Duration settled_busy_{};
  int transmissions_ = 0;
  int collided_ = 0;
};

}  // namespace station
