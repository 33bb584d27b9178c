#pragma once
// Carries a modem's air events to the channel from a thread of its own, in
// the order they came, so that the station never waits for the channel.
//
// Telling every station of a large channel takes milliseconds (a send to each,
// and a wait where a station's queue is full); on the station's thread it
// would delay what follows a key-up, the keyed lead first of all. The events
// carry their own times, so sending them a moment later changes nothing that
// the others hear.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "sim/sim_modem.h"

namespace sim {

class QueuedAirSink final : public AirSink {
 public:
  explicit QueuedAirSink(AirSink& inner);
  // Sends what is still queued, then stops the thread.
  ~QueuedAirSink() override;
  QueuedAirSink(const QueuedAirSink&) = delete;
  QueuedAirSink& operator=(const QueuedAirSink&) = delete;

  void Transmit(const AirEvent& event) override;
  // Returns when every event queued so far has been handed on.
  void Flush();

 private:
  void Run();

  AirSink& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<AirEvent> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace sim
