#pragma once
// A queue that leaves from the front and is searched in place: the elements
// stay contiguous (binary searches over them cost no iterator arithmetic, as a
// deque's do), and those taken off the front are reclaimed in one move once
// they are the larger part.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sim {

template <typename T>
class FrontQueue {
 public:
  using iterator = typename std::vector<T>::iterator;

  bool empty() const { return head_ == items_.size(); }
  std::size_t size() const { return items_.size() - head_; }
  iterator begin() { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
  iterator end() { return items_.end(); }
  using const_iterator = typename std::vector<T>::const_iterator;
  const_iterator begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
  const_iterator end() const { return items_.end(); }
  T& front() { return items_[head_]; }
  const T& front() const { return items_[head_]; }
  T& back() { return items_.back(); }

  void push_back(const T& item) { items_.push_back(item); }
  iterator insert(iterator at, const T& item) { return items_.insert(at, item); }
  // Removes those `remove` picks, keeping the others in order.
  template <typename Pick>
  void erase_if(Pick remove) {
    items_.erase(std::remove_if(begin(), end(), remove), items_.end());
    if (head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    }
  }
  void pop_front() {
    if (++head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    } else if (head_ >= kReclaimAfter && head_ >= items_.size() / 2) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

 private:
  static constexpr std::size_t kReclaimAfter = 256;
  std::vector<T> items_;
  std::size_t head_ = 0;
};

}  // namespace sim
