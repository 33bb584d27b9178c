// The contexts stations run on: hand-offs in the order asked for, a body's
// end going where it says, and each context's exceptions its own (a station
// that idles inside a catch block, while another throws and catches, must
// still rethrow its own exception and count no other's).

#include "sim/fiber.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sim::detail {
namespace {

TEST(Fiber, SwitchesInTheOrderAskedAndEndsWhereTheBodySays) {
  Fiber main;
  std::vector<std::string> trace;
  std::unique_ptr<Fiber> b;
  Fiber a([&]() -> Fiber& {
    trace.push_back("a1");
    Fiber::Switch(a, *b);
    trace.push_back("a2");
    return *b;
  });
  b = std::make_unique<Fiber>([&]() -> Fiber& {
    trace.push_back("b1");
    Fiber::Switch(*b, a);
    trace.push_back("b2");
    return main;
  });
  Fiber::Switch(main, a);
  EXPECT_EQ(trace, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
}

TEST(Fiber, EachContextKeepsItsOwnExceptions) {
  Fiber main;
  std::string rethrown;
  int uncaught_in_b_while_a_unwinds = -1;
  int uncaught_in_a_after = -1;
  std::unique_ptr<Fiber> b;
  struct SwitchesWhileUnwinding {
    std::function<void()> act;
    ~SwitchesWhileUnwinding() { act(); }
  };
  Fiber a([&]() -> Fiber& {
    try {
      throw std::runtime_error("a's own");
    } catch (const std::exception&) {
      Fiber::Switch(a, *b);  // b throws and catches meanwhile
      try {
        throw;
      } catch (const std::exception& again) {
        rethrown = again.what();
      }
    }
    try {
      SwitchesWhileUnwinding guard{[&] { Fiber::Switch(a, *b); }};
      throw 1;
    } catch (int) {
    }
    uncaught_in_a_after = std::uncaught_exceptions();
    return *b;
  });
  b = std::make_unique<Fiber>([&]() -> Fiber& {
    try {
      throw std::logic_error("b's");
    } catch (const std::exception&) {
    }
    Fiber::Switch(*b, a);
    uncaught_in_b_while_a_unwinds = std::uncaught_exceptions();
    Fiber::Switch(*b, a);
    return main;
  });
  Fiber::Switch(main, a);
  EXPECT_EQ(rethrown, "a's own");
  EXPECT_EQ(uncaught_in_b_while_a_unwinds, 0);
  EXPECT_EQ(uncaught_in_a_after, 0);
  EXPECT_EQ(std::uncaught_exceptions(), 0);
}

}  // namespace
}  // namespace sim::detail
