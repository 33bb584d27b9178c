#pragma once
// DSR changes of a serial device made visible to poll(). Each system has its
// own; Linux's (platform/linux/dsr_watch.cpp): a thread of its own waits in
// TIOCMIWAIT, which nothing but a line change (or a signal) ends, and raises an
// eventfd when DSR differs from what it last saw.
//
//   fd()           readable from a change until Lower()
//   Unsupported()  the driver cannot wait for a line change (the fd was raised
//                  once, so a waiter looks again and then polls)
// A device that fails (hung up, unplugged) raises the fd and ends the thread:
// the device's own calls report the failure.
//
// The thread is ended by a signal of its own (SIGRTMIN + 3, with a handler that
// does nothing, installed without SA_RESTART so that the wait returns EINTR).

#include <atomic>
#include <thread>

#include "os/posix/unique_fd.h"

namespace posix {

class DsrWatch {
 public:
  // Throws PlatformError when the eventfd or the handler cannot be made.
  explicit DsrWatch(int device_fd);
  ~DsrWatch();
  DsrWatch(const DsrWatch&) = delete;
  DsrWatch& operator=(const DsrWatch&) = delete;

  int fd() const { return event_fd_.get(); }
  void Lower();
  bool Unsupported() const { return unsupported_.load(); }

 private:
  void Run();
  void Raise();

  int device_fd_;
  UniqueFd event_fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> unsupported_{false};
  std::thread thread_;
};

}  // namespace posix
