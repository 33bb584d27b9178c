#pragma once
// The contexts the parties of the virtual world run on: the test thread and
// one per station. Only one runs at a time; a party hands over to another
// explicitly (Fiber::Switch), so the order of a world is decided by its
// scheduler alone.
//
// On x86-64 outside Windows every station is a stack of its own on the
// caller's thread, switched by a few instructions (callee-saved registers and
// the stack pointer): no system call, no kernel hand-off. Elsewhere each
// station is a thread that waits for its turn on a condition variable.
// Both keep the C++ runtime's exception state per party, so a station that
// idles inside a catch block or while it unwinds does not disturb another.

#include <cstddef>
#include <functional>
#include <memory>

namespace sim::detail {

class Fiber {
 public:
  // The context of the calling thread.
  Fiber();
  // A context that runs `body` when first switched to; when `body` returns,
  // the context it names is switched to, and this one never runs again.
  explicit Fiber(std::function<Fiber&()> body);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // From `from`, the running context, to `to`; returns when some context
  // switches back to `from`.
  static void Switch(Fiber& from, Fiber& to);

  // Whether stations are stacks on one thread (true) or threads.
  static bool SharesThread();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sim::detail
