/*
 * Files each event into a time slot of its lane, found by dividing its time since the start by the
 * slot width that all lanes share. When an event would fall past the last slot, Widen halves every
 * index and doubles the width until it fits. Each lane stays sorted by index without duplicates;
 * the search in Add and the merging in Widen both rely on that.
 */
#include "report/timeline.h"

#include <algorithm>

namespace report {

namespace {

// `into` takes `from`'s events as well.
void Merge(Slot& into, Slot&& from) {
  into.count += from.count;
  into.first = std::min(into.first, from.first);
  into.last_end = std::max(into.last_end, from.last_end);
  // On equal rank `into` keeps its class; its title and index stay in any case.
  if (from.rank > into.rank) {
    into.cls = from.cls;
    into.rank = from.rank;
  }
}

}  // namespace

void Timeline::Begin(stats::TimePoint start) {
  start_ = start;
  width_ = std::chrono::milliseconds(250);
  for (auto& lane : lanes_) lane.clear();
}

// An event 300 s in would be slot 1200 at 250 ms, so one Widen makes it slot 600 at 500 ms. Use
// the returned pointer before the next Add, which may move the slots. `cls` is stored as a
// pointer, so its text must outlive them.
Slot* Timeline::Add(Lane lane, stats::TimePoint at, stats::Duration lasting, const char* cls,
                    int rank) {
  const stats::Duration since = std::max(at - start_, stats::Duration::zero());
  while (static_cast<std::size_t>(since / width_) >= kSlots) Widen();
  const auto index = static_cast<std::size_t>(since / width_);
  auto& slots = lanes_[static_cast<std::size_t>(lane)];
  // Events come in the order of time, nearly always: the last slot or a new one.
  auto it = slots.end();
  // An event out of order finds its slot, or the place to insert one, by binary search.
  if (!slots.empty() && slots.back().index >= index) {
    it = std::ranges::lower_bound(slots, index, {}, &Slot::index);
  }
  const stats::TimePoint end = at + std::max(lasting, stats::Duration::zero());
  if (it == slots.end() || it->index != index) {
    it = slots.insert(it, Slot{});
    it->index = index;
    it->count = 1;
    it->first = at;
    it->last_end = end;
    it->cls = cls;
    it->rank = rank;
    return &*it;
  }
  Slot event;
  event.count = 1;
  event.first = at;
  event.last_end = end;
  event.cls = cls;
  event.rank = rank;
  Merge(*it, std::move(event));
  return nullptr;
}

void Timeline::Widen() {
  for (auto& slots : lanes_) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // Slots 6 and 7 both become 3 and, being neighbours, are merged.
      const std::size_t index = slots[i].index / 2;
      if (kept > 0 && slots[kept - 1].index == index) {
        Merge(slots[kept - 1], std::move(slots[i]));
        continue;
      }
      // A slot already in place is not moved: a string moved onto itself has an unspecified value.
      if (kept != i) slots[kept] = std::move(slots[i]);
      slots[kept++].index = index;
    }
    slots.resize(kept);
  }
  width_ *= 2;
}

}  // namespace report
