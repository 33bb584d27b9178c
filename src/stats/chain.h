#pragma once
// Adding one more watcher to a station's observer without losing the one there.

#include <functional>
#include <utility>

namespace stats {

// The observer in `slot` runs first, then `next`.
template <typename... Args, typename Next>
void Chain(std::function<void(Args...)>& slot, Next next) {
  slot = [first = std::move(slot), next = std::move(next)](Args... args) {
    if (first) first(args...);
    next(args...);
  };
}

}  // namespace stats
