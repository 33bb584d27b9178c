#include "platform/log_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

// A write that waits for its reader, stopped as a synchronous write on a
// device is cancelled: a stop that comes before the write has begun is lost.
// Here the first one is, as if the writer were just about to write.
class LosesTheFirstStop final : public LogQueue {
 public:
  LosesTheFirstStop() : LogQueue(1024, "\n") { StartWriter(WhenIdle::kQueue); }
  ~LosesTheFirstStop() override { Finish(std::chrono::milliseconds(0)); }

 private:
  LogWrite WriteNow(std::string_view bytes) override { return {bytes.size(), {}}; }
  LogWrite WriteOut(std::string_view bytes) override {
    std::unique_lock lock(mutex_);
    // Long past what Finish should take; then the line goes, and the test fails.
    if (stopped_.wait_for(lock, std::chrono::seconds(5), [this] { return interrupts_ >= 2; })) {
      return {};
    }
    return {bytes.size(), {}};
  }
  void Interrupt() override {
    const std::lock_guard lock(mutex_);
    ++interrupts_;
    stopped_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable stopped_;
  int interrupts_ = 0;
};

TEST(LogQueue, FinishStopsAWriteThatMissedTheFirstStop) {
  LosesTheFirstStop log;
  log.WriteLine("held by a reader that does not read");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(log.Finish(std::chrono::milliseconds(0)), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace platform
