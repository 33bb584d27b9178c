// The simulated KM-450 on virtual time: keying, pacing, half duplex, DSR,
// collisions and the seeded impairments.

#include <gtest/gtest.h>

#include <limits>

#include "sim/receiver.h"
#include "sim/support/script_helpers.h"
#include "station/virtual_world.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using testing::Listener;
using testing::Ms;
using testing::Scripted;
using testing::Sender;
using testing::Settings;
using testing::SleepUntil;

// With 120 bytes a second, each byte lasts 8.33 ms, and the carrier comes up 100 ms after keying.
// 'c' runs from 95 to 103.3 ms, so it starts too early and is lost, while 'd' starts at 103.3 ms
// and is carried.
TEST(SimModem, BytesBeforeTheCarrierAreLostAndTheRestArePaced) {
  station::VirtualWorld world;
  std::vector<TimePoint> write_returns;
  world.AddStation(Scripted("A", [&](platform::Services& io) {
    io.port.Open(Settings(true));
    io.port.Write("ab");  // during the key-up time: lost
    write_returns.push_back(io.clock.Now());
    SleepUntil(io, Ms(95));
    io.port.Write("cd");  // 'c' starts before the carrier is up, 'd' after
    write_returns.push_back(io.clock.Now());
    io.port.Write("ef");
    write_returns.push_back(io.clock.Now());
    SleepUntil(io, Ms(200));
    io.port.Close();
  }));
  std::string received;
  auto& b = world.AddStation(Listener("B", received));
  world.RunFor(1s);

  EXPECT_EQ(received, "def");
  const TimePoint cd_end = ByteStart(Ms(95), 2);
  // Write returns when its last byte has ended, whether or not the bytes were carried: the lost
  // "ab" still takes two byte times.
  EXPECT_EQ(write_returns,
            (std::vector<TimePoint>{ByteStart({}, 2), cd_end, ByteStart(cd_end, 2)}));
  // Both later writes belong to one transmission, because an entry spans a key-up to its key-down.
  // The assertion must stop the test here, since the next line indexes the log.
  ASSERT_EQ(world.AirLog().size(), 1u);
  const Transmission& t = world.AirLog()[0];
  EXPECT_EQ(t.bytes, "def");
  EXPECT_EQ(t.key_up, Ms(0));
  EXPECT_EQ(t.first_byte_start, ByteStart(Ms(95), 1));
  EXPECT_EQ(t.last_byte_end, ByteStart(cd_end, 2));
  EXPECT_EQ(t.key_down, Ms(200));
  // The listener's lines: off at creation, then DTR on and RTS off.
  EXPECT_EQ(b.modem().LineHistory(),
            (std::vector<LineChange>{{Ms(0), false, false}, {Ms(0), true, false}}));
}

TEST(SimModem, HearsNothingWhileKeyed) {
  station::VirtualWorld world;
  world.AddStation(Sender("A", Ms(0), Ms(200), "hello", Ms(400)));
  std::string received;
  world.AddStation(Scripted("B", [&](platform::Services& io) {
    io.port.Open(Settings(false));
    SleepUntil(io, Ms(150));
    io.port.Open(Settings(true));
    // "hello" starts at 200 ms, so its second 'l' lasts from 225 to 233.3 ms. B unkeys in the
    // middle of it and must not receive a byte it heard only in part; 'o' starts at 233.3 ms and
    // is the first whole one.
    SleepUntil(io, Ms(230));  // 'l' of hello is still on the air
    io.port.Open(Settings(false));
    SleepUntil(io, Ms(300));
    received = io.port.Read(io.port.BytesWaiting());
  }));
  world.RunFor(1s);
  EXPECT_EQ(received, "o");
}

TEST(SimModem, DsrIsOffFromTheOtherCarrierUntilTheHoldAfterIt) {
  station::VirtualWorld world;
  world.AddStation(Sender("A", Ms(10), Ms(200), "ab", Ms(300)));
  std::vector<std::pair<TimePoint, bool>> changes;
  world.AddStation(Scripted("B", [&](platform::Services& io) {
    io.port.Open(Settings(false));
    platform::WakeOn wake;
    wake.dsr = true;
    bool dsr = true;
    for (;;) {
      // The assignment inside the call stores the new state and records it at once. As the local
      // flag starts as on, a line that is on from the beginning adds no entry.
      if (io.port.DsrIsOn() != dsr) changes.emplace_back(io.clock.Now(), dsr = !dsr);
      io.clock.Idle(platform::kNever, wake);  // only a change of DSR wakes it
    }
  }));
  world.RunFor(1s);
  // Off at 110 ms is the key-up at 10 ms plus 100 ms until the carrier is up; on at 400 ms is the
  // key-down at 300 ms plus the 100 ms hold.
  EXPECT_EQ(changes, (std::vector<std::pair<TimePoint, bool>>{{Ms(110), false}, {Ms(400), true}}));
}

// A station whose DSR changes are collected, woken by each.
station::StationOptions DsrWatcher(std::string name,
                                   std::vector<std::pair<TimePoint, bool>>& changes) {
  // The vector is captured by reference, so the caller must keep it alive for as long as the
  // station can run.
  return Scripted(std::move(name), [&changes](platform::Services& io) {
    io.port.Open(Settings(false));
    platform::WakeOn wake;
    wake.dsr = true;
    bool dsr = true;
    for (;;) {
      if (io.port.DsrIsOn() != dsr) changes.emplace_back(io.clock.Now(), dsr = !dsr);
      io.clock.Idle(platform::kNever, wake);
    }
  });
}

// Keys at `at` and never unkeys: a station that hangs or died keyed.
station::StationOptions StuckKeyed(std::string name, TimePoint at, std::string bytes = "") {
  // Captured by value, because the script runs after this function has returned and its parameters
  // are gone.
  return Scripted(std::move(name), [=](platform::Services& io) {
    SleepUntil(io, at);
    io.port.Open(Settings(true));
    // 200 ms is past the 100 ms key-up time, so the text is carried from its first byte.
    SleepUntil(io, at + 200ms);
    if (!bytes.empty()) io.port.Write(bytes);
    // An hour is longer than the runs in these tests, so the script does not reach its end and RTS
    // stays on.
    SleepUntil(io, at + 1h);
  });
}

TEST(SimModem, TransmitTimeOutDropsTheCarrierOfAStationThatStaysKeyed) {
  station::VirtualWorld world;
  // 1200 bytes take 10 s: those that would end after the time-out are not carried.
  std::string long_run(1200, 'x');
  world.AddStation(StuckKeyed("A", Ms(0), long_run));
  std::vector<std::pair<TimePoint, bool>> changes;
  world.AddStation(DsrWatcher("B", changes));
  std::string received;
  world.AddStation(Listener("C", received));
  world.RunFor(30s);
  EXPECT_EQ(changes, (std::vector<std::pair<TimePoint, bool>>{
                         {Ms(100), false}, {TimePoint{kTransmitTimeOut} + kDsrHoldTime, true}}));
  // Bytes from 200 ms on, 1/120 s each, up to the time-out at 10 s.
  EXPECT_EQ(received.size(), 1176u);
}

TEST(SimModem, AStationThatGoesAwayKeyedReleasesTheChannelAtOnce) {
  station::VirtualWorld world;
  world.AddStation(StuckKeyed("A", Ms(0), "abc"));
  std::vector<std::pair<TimePoint, bool>> changes;
  auto& b = world.AddStation(DsrWatcher("B", changes));
  world.RunFor(2s);
  EXPECT_EQ(b.modem().KeyedStations(), std::vector<std::string>{"A"});
  // Only B's modem is told. The time-out would otherwise hold its DSR off until 10 s, so a change
  // at 2 s plus the hold can come only from this call.
  b.modem().StationGone("A");
  // The watcher records a change when it is woken, so the world must run on past the hold.
  world.RunFor(1s);
  EXPECT_TRUE(b.modem().KeyedStations().empty());
  EXPECT_EQ(changes, (std::vector<std::pair<TimePoint, bool>>{{Ms(100), false},
                                                              {Ms(2000) + kDsrHoldTime, true}}));
}

// The engine at B waits for DSR before it keys up: a station stuck keyed
// delays B's message by the time-out at most, never for ever.
TEST(SimModem, TheOtherStationSendsWithinTheTimeOutOfAStuckOne) {
  station::VirtualWorld world;
  world.AddStation(StuckKeyed("A", Ms(1000)));
  auto& b = world.AddStation("B");
  world.RunFor(2s);
  world.TypeText(b, "hi\r");
  world.RunFor(12s);
  ASSERT_FALSE(world.AirLog().empty());
  const Transmission& sent = world.AirLog().back();
  EXPECT_EQ(sent.station, "B");
  // A's carrier times out at 11 s, so the bound of 12 s leaves B one second for the hold and its
  // own key-up.
  EXPECT_LE(sent.key_up, Ms(1000) + 11s);
}

TEST(SimModem, FarOffAndExcessEventsAreDroppedAndCounted) {
  station::VirtualWorld world;
  std::string received;
  auto& b = world.AddStation(Listener("B", received));
  world.RunFor(1s);
  const TimePoint now = world.Now();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The first three times lie near the ends of the 64-bit range, where adding a delay or
  // subtracting the present time could overflow. The last two miss the accepted window by 1 ns on
  // either side.
  const AirEvent far_off[] = {
      {AirEventKind::kKeyUp, "X", TimePoint{max - 5}, {}},
      {AirEventKind::kBytes, "X", TimePoint{max - 100}, "abc"},
      {AirEventKind::kKeyUp, "Y", TimePoint{std::numeric_limits<std::int64_t>::min()}, {}},
      {AirEventKind::kKeyUp, "Z", now - kAirEventWindow - 1ns, {}},
      {AirEventKind::kKeyUp, "Z", now + kAirEventWindow + 1ns, {}},
  };
  for (const AirEvent& e : far_off) b.modem().Hear(e);
  EXPECT_EQ(b.modem().DroppedEvents(), std::size(far_off));

  // Carriers and bytes on the way are bounded.
  for (std::size_t i = 0; i < Receiver::kMaxCarriers + 10; ++i) {
    b.modem().Hear({AirEventKind::kKeyUp, "S" + std::to_string(i), now + 14s, {}});
  }
  // Exactly ten more drops also show that the rejected events above took up no carrier places.
  EXPECT_EQ(b.modem().DroppedEvents(), std::size(far_off) + 10);
  // Runs of 1000 bytes, each within its carrier's time-out: 16 fit.
  const std::string run(1000, 'r');
  for (std::size_t i = 0; i < Receiver::kMaxCarriers; ++i) {
    b.modem().Hear({AirEventKind::kBytes, "S" + std::to_string(i), now + 14s + 100ms, run});
  }
  // A run that does not fit is dropped whole and counts as one event, not as 1000 bytes.
  EXPECT_EQ(b.modem().DroppedEvents(),
            std::size(far_off) + 10 + Receiver::kMaxCarriers - Receiver::kMaxPendingBytes / 1000);
  // The accepted events begin 14 s ahead, so after one second nothing has been received and DSR is
  // still on.
  world.RunFor(1s);
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(b.modem().DsrIsOn());
}

TEST(SimModem, LineHistoryKeepsTheRecentChanges) {
  station::VirtualWorld world;
  // A const int with a constant initializer can be read in the lambda below without being
  // captured.
  const int kToggles = 3000;
  auto& a = world.AddStation(Scripted("A", [](platform::Services& io) {
    for (int i = 0; i < kToggles; ++i) {
      io.port.Open(Settings(true));
      SleepUntil(io, io.clock.Now() + 1ms);
      io.port.Open(Settings(false));
      SleepUntil(io, io.clock.Now() + 1ms);
    }
  }));
  world.RunFor(10s);
  const auto lines = a.modem().LineHistory();
  // The extra one is the entry made at creation. The count covers changes that the bounded history
  // has already discarded.
  EXPECT_EQ(a.modem().LineChangeCount(), 1u + 2u * kToggles);
  ASSERT_EQ(lines.size(), SimModem::kLineHistoryKept);
  // Each round takes 2 ms, on at 2i and off at 2i + 1, so the last round (i = 2999) switches RTS
  // on at 5998 ms and off at 5999 ms.
  EXPECT_EQ(lines.back(), (LineChange{Ms(2 * kToggles - 1), true, false}));
  EXPECT_EQ(lines[lines.size() - 2], (LineChange{Ms(2 * kToggles - 2), true, true}));
}

TEST(SimModem, OverlappingBytesAreGarbledAtEveryReceiver) {
  struct Case {
    double b_writes_at_ms;
    bool collide;
  };
  // A's four bytes last from 200 to 233.3 ms. A start at 202 ms overlaps them and one at 250 ms
  // does not, though both carriers are up in both cases: bytes collide, not carriers.
  for (Case c : {Case{202, true}, Case{250, false}}) {
    station::VirtualWorld world;
    world.AddStation(Sender("A", Ms(0), Ms(200), "AAAA", Ms(400)));
    world.AddStation(Sender("B", Ms(0), Ms(c.b_writes_at_ms), "BBBB", Ms(400)));
    std::string received;
    world.AddStation(Listener("C", received));
    world.RunFor(1s);
    // Colliding bytes still arrive, altered, so the count is eight in both cases.
    ASSERT_EQ(received.size(), 8u);
    if (!c.collide) {
      EXPECT_EQ(received, "AAAABBBB");
      continue;
    }
    for (char byte : received) EXPECT_TRUE(byte != 'A' && byte != 'B') << received;
  }
}

// Twenty transmissions of ten bytes from A, as B receives them.
std::string ReceivedThroughImpairments(std::uint64_t seed, Impairments impairments) {
  station::VirtualWorld world(seed);
  world.AddStation(Scripted("A", [](platform::Services& io) {
    for (int i = 0; i < 20; ++i) {
      io.port.Open(Settings(true));
      SleepUntil(io, io.clock.Now() + 150ms);
      io.port.Write("0123456789");
      // Unkeying straight after Write cuts nothing off, because Write has waited for the last byte
      // to end.
      io.port.Open(Settings(false));
      SleepUntil(io, io.clock.Now() + 300ms);
    }
  }));
  std::string received;
  // The impairments are set at the receiver; A sends the same bytes whatever they are.
  world.AddStation(Listener("B", received, impairments));
  // A round takes 150 + 83.3 + 300 ms, so twenty end after about 10.7 s, well within the run.
  world.RunFor(20s);
  return received;
}

TEST(SimModem, LossAndBitErrorsComeFromTheSeed) {
  const std::string clean(ReceivedThroughImpairments(1, {}));
  EXPECT_EQ(clean.size(), 200u);

  const Impairments loss{50, 0};
  const std::string lost = ReceivedThroughImpairments(1, loss);
  EXPECT_EQ(lost.size() % 10, 0u);  // whole transmissions only
  EXPECT_GT(lost.size(), 0u);
  // Together with the check above, this needs seed 1 to lose some transmissions but not all; a
  // change in how random numbers are drawn could alter which ones.
  EXPECT_LT(lost.size(), 200u);
  EXPECT_EQ(ReceivedThroughImpairments(1, loss), lost);

  const Impairments noise{0, 0.02};
  const std::string noisy = ReceivedThroughImpairments(1, noise);
  // Bit errors change bytes but neither add nor remove any, so the length stays at 200 while the
  // content differs.
  EXPECT_EQ(noisy.size(), 200u);
  EXPECT_NE(noisy, clean);
  EXPECT_EQ(ReceivedThroughImpairments(1, noise), noisy);
  EXPECT_NE(ReceivedThroughImpairments(2, noise), noisy);
}

}  // namespace
}  // namespace sim
