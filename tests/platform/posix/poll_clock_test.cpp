/*
 * Runs the clock's waits against pipes that take the place of the serial line, the DSR source and
 * the keyboard, so a wake-up comes from a byte put in a pipe or from a closed write end. Where the
 * length of a wait matters, the test reads the clock after Idle: a time before the deadline means
 * that something ended the wait, a time at or past it that the wait ran out. Waits that should run
 * out get 20 ms.
 */
#include "platform/posix/poll_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/errors.h"

namespace posix {

using namespace platform;

namespace {

using namespace std::chrono_literals;

// Wide enough that a wait which should end at once can never reach it.
constexpr Duration kFarAway = 60s;

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int read_end() const { return fds_[0]; }
  void Put() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }
  // The -1 keeps the destructor from closing the same number again, which by then could belong to
  // another descriptor.
  void CloseWriteEnd() {
    close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(PollClock, NowNeverGoesBackAndIdleReachesItsDeadline) {
  PollClock clock(-1);
  const TimePoint start = clock.Now();
  const TimePoint deadline = start + 20ms;
  clock.Idle(deadline, WakeOn{});
  EXPECT_GE(clock.Now(), deadline);
  clock.Idle(start, WakeOn{.keyboard = true, .serial = true, .dsr = true});  // already past
}

TEST(PollClock, WakesWhenAWatchedDescriptorIsReadable) {
  Pipe serial, dsr, keyboard;
  PollClock clock(keyboard.read_end());
  clock.SetSerialFd(serial.read_end());
  clock.SetDsrFd(dsr.read_end());
  struct Case {
    // A reference, because a copied Pipe would close the same two descriptors a second time.
    Pipe& pipe;
    WakeOn wake;
  };
  const Case kCases[] = {
      {serial, WakeOn{.serial = true}},
      {dsr, WakeOn{.dsr = true}},
      {keyboard, WakeOn{.keyboard = true}},
  };
  for (const Case& c : kCases) {
    c.pipe.Put();
    const TimePoint deadline = clock.Now() + kFarAway;
    clock.Idle(deadline, c.wake);
    EXPECT_LT(clock.Now(), deadline);
  }
}

TEST(PollClock, UnwatchedInputDoesNotEndTheWait) {
  Pipe serial;
  PollClock clock(-1);
  clock.SetSerialFd(serial.read_end());
  serial.Put();
  const TimePoint deadline = clock.Now() + 20ms;
  clock.Idle(deadline, WakeOn{.keyboard = true});
  EXPECT_GE(clock.Now(), deadline);
}

TEST(PollClock, KeysTheKeyboardHoldsAlreadyEndTheWait) {
  Pipe keyboard;  // never readable
  PollClock clock(keyboard.read_end());
  bool buffered = true;
  // The pipe stays empty, so a poll of it shows nothing; this answer alone can end the wait before
  // its 60 s.
  clock.SetKeyboardBuffered([&] { return buffered; });
  const TimePoint deadline = clock.Now() + kFarAway;
  clock.Idle(deadline, WakeOn{.keyboard = true});
  EXPECT_LT(clock.Now(), deadline);

  // Not asked when the wait is not for the keyboard.
  buffered = true;
  const TimePoint short_deadline = clock.Now() + 20ms;
  clock.Idle(short_deadline, WakeOn{.serial = true});
  EXPECT_GE(clock.Now(), short_deadline);
}

TEST(PollClock, TellsTheSerialQuietOnlyWhenItsWaitSawNothingThere) {
  struct Case {
    const char* what;
    bool byte_on_line;
    WakeOn wake;
    Duration wait;
    bool quiet;
  };
  const Case kCases[] = {
      {"a key wakes, the line watched and empty",
       false,
       {.keyboard = true, .serial = true},
       kFarAway,
       true},
      {"a byte on the line", true, {.keyboard = true, .serial = true}, kFarAway, false},
      {"the line not watched", false, {.keyboard = true}, kFarAway, false},
      {"no wait at all: the deadline has passed",
       false,
       {.keyboard = true, .serial = true},
       -1ms,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Pipe serial, keyboard;
    PollClock clock(keyboard.read_end());
    clock.SetSerialFd(serial.read_end());
    // Starts as the opposite of what is expected, so a callback that is never called fails the
    // case; even the passed deadline has to report false.
    bool quiet = !c.quiet;
    clock.SetSerialQuiet([&](bool q) { quiet = q; });
    // The key is there in every case, so the 60 s waits end at once whether or not the line has a
    // byte.
    keyboard.Put();
    if (c.byte_on_line) serial.Put();
    clock.Idle(clock.Now() + c.wait, c.wake);
    EXPECT_EQ(quiet, c.quiet);
  }
}

TEST(PollClock, AHungUpSerialLineWakesOnceThenIsNoLongerWatched) {
  Pipe serial;
  PollClock clock(-1);
  clock.SetSerialFd(serial.read_end());
  serial.CloseWriteEnd();
  clock.Idle(clock.Now() + kFarAway, WakeOn{.serial = true});
  // A hang-up stays pending on a descriptor, so a line still watched would cut this second wait
  // short too.
  const TimePoint deadline = clock.Now() + 20ms;
  clock.Idle(deadline, WakeOn{.serial = true});
  EXPECT_GE(clock.Now(), deadline);
}

TEST(PollClock, AHungUpKeyboardIsALostTerminal) {
  Pipe keyboard;
  PollClock clock(keyboard.read_end());
  keyboard.CloseWriteEnd();
  EXPECT_THROW(clock.Idle(clock.Now() + kFarAway, WakeOn{.keyboard = true}), PlatformError);
}

}  // namespace
}  // namespace posix
