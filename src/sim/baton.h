#pragma once
// The right to run, handed from one thread to another: only the holder runs.

#include <condition_variable>
#include <mutex>

namespace sim::detail {

class Baton {
 public:
  // One for each party that waits for the baton.
  struct Waiter {
    std::condition_variable cv;
  };

  explicit Baton(int first_holder) : holder_(first_holder) {}

  // Gives the baton to `to`, whose waiter is `target`.
  void Pass(int to, Waiter& target) {
    std::lock_guard lock(mutex_);
    holder_ = to;
    target.cv.notify_one();
  }

  // Returns once `me` holds the baton.
  void Await(int me, Waiter& self) {
    std::unique_lock lock(mutex_);
    self.cv.wait(lock, [&] { return holder_ == me; });
  }

 private:
  std::mutex mutex_;
  int holder_;
};

}  // namespace sim::detail
