// The receiver on its own: what it keeps between wakes and what it lets go.

#include "sim/receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/random.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr TimePoint At(Duration d) {
  return TimePoint{} + d;
}

AirEvent KeyUp(const std::string& station, TimePoint t) {
  return {AirEventKind::kKeyUp, station, t, {}};
}
AirEvent Bytes(const std::string& station, TimePoint t, std::string bytes) {
  return {AirEventKind::kBytes, station, t, std::move(bytes)};
}
AirEvent KeyDown(const std::string& station, TimePoint t) {
  return {AirEventKind::kKeyDown, station, t, {}};
}

// Bytes a key-down cuts off free their room: a sender that drops its carrier
// in the middle of long runs, again and again, is still heard afterwards.
TEST(Receiver, BytesCutOffByAKeyDownFreeTheirRoom) {
  Receiver receiver("B", {}, 1);
  const std::string run(Receiver::kMaxPendingBytes / 4, 'x');
  TimePoint t = At(0s);
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(receiver.Hear(KeyUp("A", t)));
    ASSERT_TRUE(receiver.Hear(Bytes("A", t + 100ms, run))) << "run " << i;
    ASSERT_TRUE(receiver.Hear(KeyDown("A", t + 200ms)));
    t += 1s;
    receiver.Update(t);
  }
  ASSERT_TRUE(receiver.Hear(KeyUp("A", t)));
  EXPECT_TRUE(receiver.Hear(Bytes("A", t + 100ms, run)));
}

// Bytes of one station heard after the receiver has moved past their end
// are delivered at the next wake, after those delivered before, whatever the
// history around them; a byte heard in time still waits for its end.
TEST(Receiver, BytesHeardLateComeAtTheNextWake) {
  struct Case {
    const char* name;
    Duration late_start;  // of C's late run, against the receiver's now of 1 s
    std::string expected;
  };
  const Case cases[] = {
      {"late, among delivered bytes", -700ms, "abcdefXY"},
      {"late, after every delivered byte", -30ms, "abcdefXY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver receiver("B", {}, 1);
    ASSERT_TRUE(receiver.Hear(KeyUp("A", At(0ms))));
    ASSERT_TRUE(receiver.Hear(Bytes("A", At(100ms), "abc")));
    ASSERT_TRUE(receiver.Hear(Bytes("A", At(900ms), "def")));
    std::string got = receiver.Update(At(1s)).bytes;
    EXPECT_EQ(got, "abcdef");
    ASSERT_TRUE(receiver.Hear(KeyDown("A", At(1s))));
    ASSERT_TRUE(receiver.Hear(KeyUp("C", At(1s) + c.late_start - 100ms)));
    ASSERT_TRUE(receiver.Hear(Bytes("C", At(1s) + c.late_start, "XY")));
    EXPECT_EQ(receiver.NextChange(), At(1s));
    got += receiver.Update(At(1s)).bytes;
    EXPECT_EQ(got, c.expected);
    ASSERT_TRUE(receiver.Hear(Bytes("C", At(1s), "Z")));
    EXPECT_EQ(receiver.NextChange(), ByteStart(At(1s), 1));
    EXPECT_EQ(receiver.Update(ByteStart(At(1s), 1)).bytes, "Z");
  }
}

// Many transmissions of one sender, each heard whole while older ones pass
// out of the history; whether anyone is keyed agrees with the list of them.
TEST(Receiver, TransmissionAfterTransmissionIsHeardWhole) {
  Receiver receiver("B", {}, 1);
  TimePoint t = At(0s);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(receiver.Hear(KeyUp("A", t)));
    receiver.Update(t + 150ms);
    EXPECT_TRUE(receiver.AnyoneKeyed());
    EXPECT_EQ(receiver.KeyedStations(), std::vector<std::string>{"A"});
    ASSERT_TRUE(receiver.Hear(Bytes("A", t + 200ms, std::string(60, 'q'))));
    ASSERT_TRUE(receiver.Hear(KeyDown("A", t + 800ms)));
    EXPECT_EQ(receiver.Update(t + 1s).bytes.size(), 60u);
    EXPECT_FALSE(receiver.AnyoneKeyed());
    t += 1s;
  }
  EXPECT_EQ(receiver.NextChange(), platform::kNever);
}

// A hundred stations that acknowledge one frame key up at once, frame after
// frame: what is done with leaves room, and the next frame is still heard.
TEST(Receiver, AHundredStationsKeyingAtOnceFrameAfterFrame) {
  Receiver receiver("B", {}, 1);
  TimePoint t = At(0s);
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_TRUE(receiver.Hear(KeyUp("S", t)));
    ASSERT_TRUE(receiver.Hear(Bytes("S", t + 500ms, "frame")));
    ASSERT_TRUE(receiver.Hear(KeyDown("S", t + 600ms)));
    EXPECT_EQ(receiver.Update(t + 600ms).bytes, "frame") << "frame " << frame;
    const TimePoint acks = t + 700ms;
    for (int i = 0; i < 100; ++i) {
      const std::string station = "L" + std::to_string(i);
      ASSERT_TRUE(receiver.Hear(KeyUp(station, acks))) << "frame " << frame << ", " << station;
      ASSERT_TRUE(receiver.Hear(Bytes(station, acks + 500ms, "ack")));
      ASSERT_TRUE(receiver.Hear(KeyDown(station, acks + 800ms)));
    }
    receiver.Update(acks + 1s);
    t += 2s;
  }
}

// Two stations' bytes on the air at once are garbled, however late one of
// them is heard: a late byte still meets what was delivered before it.
TEST(Receiver, OverlappingBytesAreGarbledHeardOnTimeOrLate) {
  const auto mixed = static_cast<char>('a' ^ 'c');
  struct Case {
    const char* name;
    Duration heard_after;  // C's run is heard this long after both ended
    std::string expected;
  };
  const Case cases[] = {
      {"on time", -1ms, std::string(2, mixed)},
      {"just late", 10ms, std::string("a") + mixed},
      {"a second late", 1s, std::string("a") + mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver receiver("B", {}, 1);
    const TimePoint start = At(100ms);
    const TimePoint end = ByteStart(start, 1);
    ASSERT_TRUE(receiver.Hear(KeyUp("A", At(0ms))));
    ASSERT_TRUE(receiver.Hear(KeyUp("C", At(0ms))));
    ASSERT_TRUE(receiver.Hear(Bytes("A", start, "a")));
    std::string got = receiver.Update(end + c.heard_after).bytes;
    ASSERT_TRUE(receiver.Hear(Bytes("C", start, "c")));
    got += receiver.Update(std::max(end, end + c.heard_after)).bytes;
    EXPECT_EQ(got, c.expected);
  }
}

// Stations keep joining under new names, far more of them than could be
// on the air at once: each is still heard whole.
TEST(Receiver, StationsUnderEverNewNamesAreHeard) {
  Receiver receiver("B", {}, 1);
  TimePoint t = At(0s);
  for (int i = 0; i < 3 * static_cast<int>(Receiver::kMaxCarriers); ++i) {
    const std::string station = "A@" + std::to_string(i);
    ASSERT_TRUE(receiver.Hear(KeyUp(station, t)));
    ASSERT_TRUE(receiver.Hear(Bytes(station, t + 200ms, "hi")));
    ASSERT_TRUE(receiver.Hear(KeyDown(station, t + 300ms)));
    ASSERT_EQ(receiver.Update(t + 3s).bytes, "hi") << station;
    t += 3s;
  }
}

// On virtual time an event is heard as it happens, so a receiver that keeps
// only a short history hears the same bytes and DSR as one that keeps two
// seconds for late events: busy traffic of three stations and our own keying,
// runs overlapping each other by less than a byte and by many.
TEST(Receiver, AShortHistoryHearsAsALongOneWhenNothingComesLate) {
  struct Timed {
    AirEvent event;
    bool own = false;  // B's own key-up or key-down
  };
  platform::Random random(7, "traffic");
  std::vector<Timed> events;
  for (const std::string station : {"A", "C", "D", "B"}) {
    TimePoint t = At(std::chrono::milliseconds(random.Below(500)));
    for (int i = 0; i < 300; ++i) {
      const TimePoint bytes_at = t + 100ms + Duration(random.Below(9'000'000));
      const auto count = static_cast<std::size_t>(1 + random.Below(12));
      const TimePoint down = ByteStart(bytes_at, count) + Duration(random.Below(30'000'000));
      std::string bytes;
      for (std::size_t b = 0; b < count; ++b) bytes += static_cast<char>('a' + random.Below(26));
      events.push_back({KeyUp(station, t), station == "B"});
      if (station != "B") events.push_back({Bytes(station, bytes_at, bytes)});
      events.push_back({KeyDown(station, down), station == "B"});
      t = down + Duration(random.Below(1'500'000'000));
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Timed& a, const Timed& b) { return a.event.time < b.event.time; });

  Receiver long_history("B", {}, 1, Receiver::kLateBetweenProcesses);
  Receiver short_history("B", {}, 1, Receiver::kLateOnVirtualTime);
  std::string long_heard;
  std::string short_heard;
  std::vector<TimePoint> long_dsr;
  std::vector<TimePoint> short_dsr;
  auto run_until = [](Receiver& r, TimePoint until, std::string& heard,
                      std::vector<TimePoint>& dsr) {
    for (TimePoint next = r.NextChange(); next <= until; next = r.NextChange()) {
      const ReceiverUpdate update = r.Update(next);
      heard += update.bytes;
      if (update.dsr_changed) dsr.push_back(next);
    }
  };
  for (const Timed& e : events) {
    for (Receiver* r : {&long_history, &short_history}) {
      const bool is_long = r == &long_history;
      run_until(*r, e.event.time, is_long ? long_heard : short_heard,
                is_long ? long_dsr : short_dsr);
      r->Update(e.event.time);
      if (!e.own) {
        ASSERT_TRUE(r->Hear(e.event));
      } else if (e.event.kind == AirEventKind::kKeyUp) {
        r->OwnKeyUp(e.event.time);
      } else {
        r->OwnKeyDown(e.event.time);
      }
    }
  }
  run_until(long_history, platform::kNever - 1s, long_heard, long_dsr);
  run_until(short_history, platform::kNever - 1s, short_heard, short_dsr);
  EXPECT_GT(long_heard.size(), 1000u);
  EXPECT_NE(long_heard.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
      << "no collision garbled a byte";
  EXPECT_EQ(short_heard.size(), long_heard.size());
  const auto differ =
      std::mismatch(short_heard.begin(), short_heard.end(), long_heard.begin(), long_heard.end());
  EXPECT_EQ(differ.first, short_heard.end())
      << "first heard otherwise at byte " << (differ.first - short_heard.begin());
  EXPECT_EQ(short_dsr, long_dsr);
}

}  // namespace
}  // namespace sim
