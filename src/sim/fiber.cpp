#include "sim/fiber.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#if defined(__x86_64__) && !defined(_WIN32)
#define LINKCHK_STACKS 1
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define LINKCHK_ASAN 1
#elif defined(__SANITIZE_THREAD__)
#define LINKCHK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LINKCHK_ASAN 1
#elif __has_feature(thread_sanitizer)
#define LINKCHK_TSAN 1
#endif
#endif

#if defined(LINKCHK_STACKS) && defined(LINKCHK_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(LINKCHK_STACKS) && defined(LINKCHK_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace sim::detail {

#if defined(LINKCHK_STACKS)

namespace {

// The deepest station seen (startup, a keyed send inside a retry inside the
// main loop) uses a few kilobytes; the sanitizers' frames are much larger.
#if defined(LINKCHK_ASAN) || defined(LINKCHK_TSAN)
constexpr std::size_t kStackBytes = 1024 * 1024;
#else
constexpr std::size_t kStackBytes = 256 * 1024;
#endif
// At the far end of every stack: a station that overran it stops the process
// at its next switch instead of corrupting the heap unseen.
constexpr std::uint64_t kStackEndMark = 0x4c4e4b43484b5354;  // "LNKCHKST"

// The C++ runtime's exception state of a thread (the Itanium ABI's
// __cxa_eh_globals): exceptions caught and not yet finished, and the count
// std::uncaught_exceptions() gives. Each context keeps its own.
struct ExceptionState {
  void* caught = nullptr;
  unsigned int uncaught = 0;
};

ExceptionState& ThreadExceptionState() {
  return *reinterpret_cast<ExceptionState*>(abi::__cxa_get_globals());
}

}  // namespace

extern "C" {
// Saves the callee-saved registers, SSE and x87 control words on the running
// stack and its pointer in *save, then continues on the stack at `load`.
void linkchk_sim_switch(void** save, void* load);
// Where a new stack starts: calls linkchk_sim_fiber_main with its state (r12).
void linkchk_sim_fiber_start();
[[noreturn]] __attribute__((visibility("hidden"))) void linkchk_sim_fiber_main(void* state);
}

asm(R"(
  .text
  .p2align 4
  .globl linkchk_sim_switch
  .hidden linkchk_sim_switch
  .type linkchk_sim_switch, @function
linkchk_sim_switch:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size linkchk_sim_switch, .-linkchk_sim_switch

  .p2align 4
  .globl linkchk_sim_fiber_start
  .hidden linkchk_sim_fiber_start
  .type linkchk_sim_fiber_start, @function
linkchk_sim_fiber_start:
  movq %r12, %rdi
  call linkchk_sim_fiber_main@PLT
  ud2
  .size linkchk_sim_fiber_start, .-linkchk_sim_fiber_start
)");

struct Fiber::State {
  void* sp = nullptr;
  std::unique_ptr<std::byte[]> stack;  // none for the thread's own context
  std::function<State&()> body;
  ExceptionState exceptions;
  bool finished = false;
  State* came_from = nullptr;
  // What the sanitizers are told of the stack: a thread's own is learned
  // when it is first left.
  const void* stack_bottom = nullptr;
  std::size_t stack_size = 0;
  void* tsan_fiber = nullptr;
};

namespace {

void CheckStackEnd(const Fiber::State& state) {
  if (!state.stack) return;
  std::uint64_t mark = 0;
  std::memcpy(&mark, state.stack.get(), sizeof mark);
  if (mark != kStackEndMark) {
    std::fputs("linkchk: a virtual station overran its stack\n", stderr);
    std::abort();
  }
}

// Just arrived on `self`'s stack, from whoever switched here.
void Arrived([[maybe_unused]] Fiber::State& self, [[maybe_unused]] void* fake_stack) {
#if defined(LINKCHK_ASAN)
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
  if (self.came_from != nullptr && !self.came_from->stack) {
    self.came_from->stack_bottom = bottom;
    self.came_from->stack_size = size;
  }
#endif
}

void SwitchStates(Fiber::State& from, Fiber::State& to) {
  CheckStackEnd(from);
  to.came_from = &from;
  ExceptionState& exceptions = ThreadExceptionState();
  from.exceptions = exceptions;
  exceptions = to.exceptions;
  [[maybe_unused]] void* fake_stack = nullptr;
#if defined(LINKCHK_ASAN)
  __sanitizer_start_switch_fiber(from.finished ? nullptr : &fake_stack, to.stack_bottom,
                                 to.stack_size);
#endif
#if defined(LINKCHK_TSAN)
  __tsan_switch_to_fiber(to.tsan_fiber, 0);
#endif
  linkchk_sim_switch(&from.sp, to.sp);
  Arrived(from, fake_stack);
}

}  // namespace

extern "C" void linkchk_sim_fiber_main(void* state) {
  auto& self = *static_cast<Fiber::State*>(state);
  Arrived(self, nullptr);
  Fiber::State* next = nullptr;
  try {
    next = &self.body();
  } catch (...) {
    // Nothing is below this frame to take it.
    std::fputs("linkchk: a virtual station let an exception escape\n", stderr);
    std::abort();
  }
  self.finished = true;
  SwitchStates(self, *next);
  std::abort();  // a finished context is never switched back to
}

Fiber::Fiber() : state_(std::make_unique<State>()) {
#if defined(LINKCHK_TSAN)
  state_->tsan_fiber = __tsan_get_current_fiber();
#endif
}

Fiber::Fiber(std::function<Fiber&()> body) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.body = [body = std::move(body)]() -> State& { return *body().state_; };
  // Not filled: the pages of a stack are taken as it grows into them.
  s.stack.reset(new std::byte[kStackBytes]);
  s.stack_bottom = s.stack.get();
  s.stack_size = kStackBytes;
  std::memcpy(s.stack.get(), &kStackEndMark, sizeof kStackEndMark);
  // What linkchk_sim_switch pops, from the 16-byte aligned top down: the
  // return address, rbp, rbx, r12 (the state), r13 to r15, the control words.
  auto top = reinterpret_cast<std::uintptr_t>(s.stack.get() + kStackBytes) & ~std::uintptr_t{15};
  auto* slots = reinterpret_cast<std::uint64_t*>(top) - 8;
  std::memset(slots, 0, 8 * sizeof(std::uint64_t));
  slots[7] = reinterpret_cast<std::uint64_t>(&linkchk_sim_fiber_start);
  slots[4] = reinterpret_cast<std::uint64_t>(&s);
  const std::uint32_t mxcsr = 0x1f80;  // all exceptions masked, round to nearest
  const std::uint16_t x87 = 0x037f;
  std::memcpy(&slots[0], &mxcsr, sizeof mxcsr);
  std::memcpy(reinterpret_cast<std::byte*>(&slots[0]) + 4, &x87, sizeof x87);
  s.sp = slots;
#if defined(LINKCHK_TSAN)
  s.tsan_fiber = __tsan_create_fiber(0);
#endif
}

Fiber::~Fiber() {
#if defined(LINKCHK_TSAN)
  if (state_->stack) __tsan_destroy_fiber(state_->tsan_fiber);
#endif
}

void Fiber::Switch(Fiber& from, Fiber& to) {
  SwitchStates(*from.state_, *to.state_);
}

bool Fiber::SharesThread() {
  return true;
}

#else  // a thread for each station

struct Fiber::State {
  std::mutex mutex;
  std::condition_variable cv;
  bool turn = false;
  std::function<State&()> body;
  std::thread thread;

  void Give() {
    std::lock_guard lock(mutex);
    turn = true;
    cv.notify_one();
  }
  void Await() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return turn; });
    turn = false;
  }
};

Fiber::Fiber() : state_(std::make_unique<State>()) {}

Fiber::Fiber(std::function<Fiber&()> body) : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->body = [body = std::move(body)]() -> State& { return *body().state_; };
  s->thread = std::thread([s] {
    s->Await();
    State& next = s->body();
    next.Give();  // and this thread ends
  });
}

Fiber::~Fiber() {
  if (state_->thread.joinable()) state_->thread.join();
}

void Fiber::Switch(Fiber& from, Fiber& to) {
  to.state_->Give();
  from.state_->Await();
}

bool Fiber::SharesThread() {
  return false;
}

#endif

}  // namespace sim::detail
