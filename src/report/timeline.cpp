#include "report/timeline.h"

#include <algorithm>

namespace report {

void Timeline::Begin(stats::TimePoint start) {
  start_ = start;
  width_ = std::chrono::milliseconds(250);
  for (auto& lane : lanes_) lane.clear();
}

Slot* Timeline::Add(Lane lane, stats::TimePoint at, stats::Duration lasting, const char* cls,
                    int rank) {
  const stats::Duration since = std::max(at - start_, stats::Duration::zero());
  while (static_cast<std::size_t>(since / width_) >= kSlots) Widen();
  auto& slots = lanes_[static_cast<std::size_t>(lane)];
  const auto index = static_cast<std::size_t>(since / width_);
  if (index >= slots.size()) slots.resize(index + 1);
  Slot& slot = slots[index];
  const stats::TimePoint end = at + std::max(lasting, stats::Duration::zero());
  if (slot.count++ == 0) {
    slot.first = at;
    slot.last_end = end;
    slot.cls = cls;
    slot.rank = rank;
    return &slot;
  }
  slot.first = std::min(slot.first, at);
  slot.last_end = std::max(slot.last_end, end);
  if (rank > slot.rank) {
    slot.cls = cls;
    slot.rank = rank;
  }
  return nullptr;
}

void Timeline::Widen() {
  for (auto& slots : lanes_) {
    for (std::size_t i = 0; i < slots.size() / 2; ++i) {
      Slot merged = std::move(slots[2 * i]);
      Slot& b = slots[2 * i + 1];
      if (merged.count == 0) {
        merged = std::move(b);
      } else if (b.count) {
        merged.count += b.count;
        merged.first = std::min(merged.first, b.first);
        merged.last_end = std::max(merged.last_end, b.last_end);
        if (b.rank > merged.rank) {
          merged.cls = b.cls;
          merged.rank = b.rank;
        }
      }
      slots[i] = std::move(merged);
    }
    if (slots.size() % 2 && slots.size() > 1) slots[slots.size() / 2] = std::move(slots.back());
    slots.resize((slots.size() + 1) / 2);
  }
  width_ *= 2;
}

}  // namespace report
