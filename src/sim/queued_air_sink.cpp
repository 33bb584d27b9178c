/*
 * Hands events from the caller to the inner sink through a locked queue that one thread empties in
 * order.
 */
#include "sim/queued_air_sink.h"

namespace sim {

QueuedAirSink::QueuedAirSink(AirSink& inner) : inner_(inner), thread_([this] { Run(); }) {}

QueuedAirSink::~QueuedAirSink() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void QueuedAirSink::Transmit(const AirEvent& event) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(event);
  }
  changed_.notify_all();
}

void QueuedAirSink::Flush() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the last event may have been taken out but still be on its way
  // through `inner_`.
  changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void QueuedAirSink::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything sent
    AirEvent event = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Unlocked while sending, so that Transmit can queue more without waiting for the channel.
    lock.unlock();
    inner_.Transmit(event);
    lock.lock();
    busy_ = false;
    if (queue_.empty()) changed_.notify_all();
  }
}

}  // namespace sim
