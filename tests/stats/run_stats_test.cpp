// The figures of a run on virtual time, against what the simulator's own air
// log shows went over the air, and the same figures read back from the run's log.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "platform/logged_port.h"
#include "radio/radio.h"
#include "report/report.h"
#include "sim/support/script_helpers.h"
#include "station/record_watch.h"
#include "station/test_typist.h"
#include "station/virtual_world.h"
#include "stats/log_format.h"

namespace stats {
namespace {

using namespace std::chrono_literals;

class MemorySink final : public platform::LineSink {
 public:
  // Each line gets a newline back, so `text` can go to report::ReadLog as one whole log.
  void WriteLine(std::string_view line) override { text += std::string(line) + "\n"; }
  std::string text;
};

// A station under watch, assembled as a real run is: its figures, its log and,
// for a test run, its typist.
struct Watched {
  // The station is handed a pointer to this sink, so the Watched must outlive the world. The tests
  // keep to this by declaring it before the VirtualWorld, which is then destroyed first.
  MemorySink sink;
  station::VirtualStation* station = nullptr;

  station::VirtualStation& Add(station::VirtualWorld& world, std::string name,
                               int test_messages = 0, sim::Impairments impairments = {}) {
    station::StationOptions options;
    options.name = std::move(name);
    options.impairments = impairments;
    options.log_sink = &sink;
    RunConditions conditions;
    conditions.date = "2026-12-23T14:05:11+01:00";
    conditions.device = "virtual";
    options.log_start = FormatStartText(conditions);
    // With no message count the station runs without test options. done() goes through typist(),
    // so ask it only of a station that was given messages.
    if (test_messages > 0) options.test = station::TestRunOptions{.count = test_messages};
    station = &world.AddStation(options);
    return *station;
  }
  const RunStats& stats() const { return station->assembly().figures(); }
  int done() const { return station->assembly().typist()->done(); }
  void End() { station->assembly().Finished(); }
};

// The "ACK" search keeps an acknowledgement out even if it opens with the same two bytes. A
// message text holding "ACK" would be left out too, so the texts sent in these tests must not
// contain it.
bool IsDataFrame(const std::string& bytes) {
  return bytes.size() > 6 && bytes[0] == '\xaa' && bytes[1] == '\x55' &&
         bytes.find("ACK") == std::string::npos;
}

// From the air log: how often `station` sent each data frame, by sequence byte,
// and how many acknowledgements it sent.
struct Air {
  std::map<int, int> sends_by_sequence;
  int data_frames = 0;
  int acks = 0;
};

Air AirOf(const station::VirtualWorld& world, const std::string& station) {
  Air air;
  for (const auto& t : world.AirLog()) {
    if (t.station != station) continue;
    if (IsDataFrame(t.bytes)) {
      // char may be signed, and the cast keeps a sequence byte above 127 from becoming a negative
      // key.
      ++air.sends_by_sequence[static_cast<unsigned char>(t.bytes[2])];
      ++air.data_frames;
    } else if (t.bytes == radio::AckMessage() + "\r") {
      // The whole transmission must match, carriage return included. Whatever is neither this nor
      // a data frame enters neither count.
      ++air.acks;
    }
  }
  return air;
}

// Runs until `station` has ended, for at most `limit`.
void RunUntilEnded(station::VirtualWorld& world, station::VirtualStation& station,
                   sim::Duration limit) {
  // The limit is virtual time, checked after each one-second step, so a run may pass it by less
  // than a second.
  const auto end = world.Now() + limit;
  while (!station.ended() && world.Now() < end) world.RunFor(1s);
  // A failed ASSERT returns from this helper only; the calling test goes on and checks the figures
  // of an unfinished run.
  ASSERT_TRUE(station.ended()) << "the test run did not end";
}

// The count is in nanoseconds: 312 ms is 312,000,000, which gives 0.312.
double Seconds(Duration d) {
  return static_cast<double>(d.count()) / 1e9;
}

// The figures that a log must give again exactly.
void ExpectSameCounts(const RunStats& a, const RunStats& b) {
  EXPECT_EQ(a.typed, b.typed);
  EXPECT_EQ(a.refused, b.refused);
  EXPECT_EQ(a.first_sends, b.first_sends);
  EXPECT_EQ(a.retries, b.retries);
  EXPECT_EQ(a.resends, b.resends);
  EXPECT_EQ(a.acked_at, b.acked_at);
  EXPECT_EQ(a.timed_out, b.timed_out);
  EXPECT_EQ(a.shown, b.shown);
  EXPECT_EQ(a.repeats, b.repeats);
  EXPECT_EQ(a.bad_check, b.bad_check);
  EXPECT_EQ(a.bytes_received, b.bytes_received);
  EXPECT_EQ(a.no_frame_bytes(), b.no_frame_bytes());
  EXPECT_EQ(a.beacons, b.beacons);
  // Only the number of round trips is compared, not their values, because the log's times are
  // rounded.
  EXPECT_EQ(a.rtts.size(), b.rtts.size());
  // This has to stop the helper on a mismatch, since the loop indexes both lists by the length of
  // the first.
  ASSERT_EQ(a.messages.size(), b.messages.size());
  for (std::size_t i = 0; i < a.messages.size(); ++i) {
    EXPECT_EQ(a.messages[i].attempts, b.messages[i].attempts) << "message " << i + 1;
    EXPECT_EQ(a.messages[i].sends, b.messages[i].sends) << "message " << i + 1;
    EXPECT_EQ(a.messages[i].outcome, b.messages[i].outcome) << "message " << i + 1;
  }
  // Times in the log are to the millisecond, and so is each keyed send the run counts.
  EXPECT_EQ(a.keyed, b.keyed);
}

RunStats FromLog(const std::string& log) {
  const auto book = report::ReadLog(log);
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(book.bad.empty()) << "line " << book.bad.front().number << ": "
                                << book.bad.front().reason;
  EXPECT_EQ(book.runs.size(), 1u);
  // An EXPECT does not stop the function, so a log without runs yields empty figures here, and the
  // comparison then reports the differences.
  return book.runs.empty() ? RunStats{} : book.runs.front().stats;
}

struct Scenario {
  const char* name;
  int messages;
  double loss_at_a;  // percent of what A hears lost
  bool b_present;
};

class TestRun : public ::testing::TestWithParam<Scenario> {};

TEST_P(TestRun, FiguresAgreeWithTheAirLogAndTheLog) {
  const Scenario& c = GetParam();
  Watched a_watch, b_watch;
  station::VirtualWorld world(7);
  // The loss is set on A alone. B still hears each frame, and what goes missing is B's answers,
  // which makes A send again.
  auto& a = a_watch.Add(world, "A", c.messages, {.loss_percent = c.loss_at_a});
  station::VirtualStation* b = c.b_present ? &b_watch.Add(world, "B") : nullptr;
  RunUntilEnded(world, a, 20min);
  a_watch.End();

  const RunStats& s = a_watch.stats();
  const Air air = AirOf(world, "A");
  EXPECT_EQ(s.typed, c.messages);
  EXPECT_EQ(s.first_sends, c.messages);
  EXPECT_EQ(s.acked() + s.timed_out, c.messages);
  // The three classes of send are disjoint and cover each data frame. One message that nobody
  // answers gives 1 first send + 4 retries + 0 resends = 5 frames.
  EXPECT_EQ(s.first_sends + s.retries + s.resends, air.data_frames);
  // Distinct sequence bytes stand for messages only while no byte is used twice, so a scenario
  // must stay short enough for that. The longest here has 20 messages.
  EXPECT_EQ(static_cast<int>(air.sends_by_sequence.size()), c.messages);
  EXPECT_EQ(s.rtts.size(), static_cast<std::size_t>(s.acked()));
  // A resend puts a frame on the air again under the same attempt number, so with one present the
  // number of sends no longer tells the attempt.
  if (s.resends == 0) {
    // Every attempt went out once: a message acknowledged at attempt k was on the air k times.
    std::array<int, 5> by_sends{};
    for (const auto& [seq, sends] : air.sends_by_sequence) {
      // Index 0 holds messages sent once, index 4 those sent five times. Ten messages on a clean
      // channel give {10, 0, 0, 0, 0}.
      if (sends <= 5 && s.timed_out == 0) ++by_sends[static_cast<std::size_t>(sends - 1)];
    }
    // A timed-out message has five sends as well and would look like one acknowledged at the fifth
    // attempt, so the spread is compared only when none timed out.
    if (s.timed_out == 0) {
      EXPECT_EQ(s.acked_at, by_sends);
    }
  }
  if (b != nullptr) {
    const RunStats& r = b_watch.stats();
    EXPECT_EQ(r.shown, c.messages);
    // B answers a repeat as it does a new message, because its earlier acknowledgement may be the
    // one that was lost.
    EXPECT_EQ(r.shown + r.repeats, AirOf(world, "B").acks);
    // Nothing is lost on the way to B, so each frame A sent must turn up in exactly one of these
    // three counts.
    EXPECT_EQ(r.shown + r.repeats + r.bad_check, air.data_frames);
  }
  EXPECT_EQ(a_watch.done(), c.messages);
  // Every message has its record, and the records add up to the figures.
  ASSERT_EQ(s.messages.size(), static_cast<std::size_t>(c.messages));
  int acked = 0, timed_out = 0, sends = 0;
  for (const auto& m : s.messages) {
    acked += m.outcome == MessageOutcome::kAcked;
    timed_out += m.outcome == MessageOutcome::kTimedOut;
    sends += m.sends;
    EXPECT_EQ(m.rtt.has_value(), m.outcome == MessageOutcome::kAcked) << "message " << m.number;
  }
  EXPECT_EQ(acked, s.acked());
  EXPECT_EQ(timed_out, s.timed_out);
  EXPECT_EQ(sends, air.data_frames);
  ExpectSameCounts(s, FromLog(a_watch.sink.text));
}

// The lambda makes the scenario's name the test's suffix, so names must be unique and use only
// characters gtest accepts. In "repeat" A hears nothing although B answers; in "nobody" there is
// no B at all.
INSTANTIATE_TEST_SUITE_P(
    Runs, TestRun,
    ::testing::Values(Scenario{"clean", 10, 0, true}, Scenario{"loss20", 20, 20, true},
                      Scenario{"nobody", 2, 0, false}, Scenario{"repeat", 1, 100, true}),
    [](const ::testing::TestParamInfo<Scenario>& run) { return std::string(run.param.name); });

TEST(TestRun, CleanChannelHasOneRoundTripAndAFirstSendEach) {
  Watched a_watch, b_watch;
  station::VirtualWorld world(3);
  auto& a = a_watch.Add(world, "A", 5);
  b_watch.Add(world, "B");
  RunUntilEnded(world, a, 5min);
  const RunStats& s = a_watch.stats();
  EXPECT_EQ(s.acked_at, (std::array<int, 5>{5, 0, 0, 0, 0}));
  EXPECT_EQ(s.retries + s.resends + s.timed_out, 0);
  // From the end of a 55-character frame's send to its acknowledgement's "K".
  EXPECT_EQ(Percentile(s.rtts, 0), Percentile(s.rtts, 100));
  EXPECT_NEAR(Seconds(*Percentile(s.rtts, 50)), 0.312, 0.01);
  EXPECT_GT(s.duty_percent(), 10);
}

TEST(TestRun, NobodyAnsweringTimesOutAfterFiveSends) {
  Watched a_watch;
  station::VirtualWorld world(5);
  auto& a = a_watch.Add(world, "A", 1);
  RunUntilEnded(world, a, 2min);
  const RunStats& s = a_watch.stats();
  EXPECT_EQ(s.timed_out, 1);
  EXPECT_EQ(s.first_sends, 1);
  // The first send is not a retry: 1 + 4 makes the five frames seen on the air.
  EXPECT_EQ(s.retries, 4);
  EXPECT_EQ(s.acked(), 0);
  EXPECT_EQ(AirOf(world, "A").data_frames, 5);
}

TEST(TestRun, RepeatsAreAcknowledgedButShownOnce) {
  Watched a_watch, b_watch;
  station::VirtualWorld world(9);
  // A loses everything it hears, so B receives all five sends and answers each, while A still
  // times out.
  auto& a = a_watch.Add(world, "A", 1, {.loss_percent = 100});
  b_watch.Add(world, "B");
  RunUntilEnded(world, a, 2min);
  const RunStats& r = b_watch.stats();
  EXPECT_EQ(r.shown, 1);
  EXPECT_EQ(r.repeats, 4);
  EXPECT_EQ(AirOf(world, "B").acks, 5);
  EXPECT_EQ(a_watch.stats().timed_out, 1);
}

TEST(Receiver, BadCheckBytesAreCountedNotAcknowledged) {
  Watched b_watch;
  station::VirtualWorld world(1);
  std::string frame = radio::BuildDataFrame("hello", 1);
  // Only the check is altered; the start bytes and the text stay intact, so B recognises a frame
  // and then rejects it.
  frame[4] = static_cast<char>(frame[4] + 1);  // one check byte off
  const auto at = sim::testing::Ms(1000);
  b_watch.Add(world, "B");
  world.AddStation(sim::testing::Sender("X", at, at + 500ms, frame + "\r", at + 1200ms));
  // The script's last moment is 2.2 s, so five seconds leave B time to answer if it wrongly would.
  world.RunFor(5s);
  const RunStats& r = b_watch.stats();
  EXPECT_EQ(r.bad_check, 1);
  EXPECT_EQ(r.shown, 0);
  // The added one is the carriage return sent after the frame. It belongs to the rejected frame
  // too, so no byte is left over as outside a frame.
  EXPECT_EQ(r.bytes_received, static_cast<long long>(frame.size() + 1));
  EXPECT_EQ(r.no_frame_bytes(), 0);
  EXPECT_EQ(AirOf(world, "B").acks, 0);
  ExpectSameCounts(r, FromLog(b_watch.sink.text));
}

// An event for a Recorder: its kind, when, and the frame it is about.
LogRecord At(RecordKind kind, int ms, int sequence = 0, int attempt = 0) {
  LogRecord event;
  event.kind = kind;
  event.time = std::chrono::milliseconds(ms);
  event.sequence = sequence;
  event.attempt = attempt;
  return event;
}

TEST(Recorder, ClassifiesSendsAndAnswersByTheMessageInFlight) {
  Recorder recorder;
  std::vector<LogRecord> events = {
      At(RecordKind::kStart, 0),         At(RecordKind::kQueued, 10, 1),
      At(RecordKind::kSent, 900, 1, 1),  At(RecordKind::kSent, 2000, 1, 1),
      At(RecordKind::kSent, 6000, 1, 2), At(RecordKind::kAck, 6300, 0, 2),
      At(RecordKind::kAck, 7000, 0, 1),  At(RecordKind::kRefused, 8000),
      At(RecordKind::kEnd, 10000),
  };
  // Record() writes the send class and the round trip back into the event, so the loop must take
  // references for the checks below to see them.
  for (auto& event : events) recorder.Record(event);
  EXPECT_EQ(events[2].send, SendClass::kFirst);
  // The same attempt number a second time makes a resend; a higher one, as in the next event,
  // makes a retry.
  EXPECT_EQ(events[3].send, SendClass::kResend);
  EXPECT_EQ(events[4].send, SendClass::kRetry);
  // Measured from the latest send: 6300 - 6000 = 300 ms, not from the first send at 900.
  EXPECT_EQ(events[5].rtt, Duration(300ms));
  // The message was already acknowledged at 6300, so this answer has no send to be timed against
  // and counts as stray.
  EXPECT_FALSE(events[6].rtt);
  const RunStats& s = recorder.stats();
  EXPECT_EQ(s.acked_at, (std::array<int, 5>{0, 1, 0, 0, 0}));
  EXPECT_EQ(s.stray_acks, 1);
  // One queued message and one refused one. The refused one counts as typed but gets no record, so
  // the list below has a single entry.
  EXPECT_EQ(s.typed, 2);
  EXPECT_EQ(s.length(), Duration(10s));
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0].attempts, 2);
  EXPECT_EQ(s.messages[0].sends, 3);
  EXPECT_EQ(s.messages[0].outcome, MessageOutcome::kAcked);
  EXPECT_EQ(s.messages[0].rtt, Duration(300ms));
}

TEST(Recorder, ATimeOutEndsTheMessageInFlightAndClearsTheQueue) {
  Recorder recorder;
  std::vector<LogRecord> events = {
      At(RecordKind::kQueued, 0, 1),    At(RecordKind::kQueued, 10, 2),
      At(RecordKind::kSent, 900, 1, 1), At(RecordKind::kSent, 6000, 1, 5),
      At(RecordKind::kTimeOut, 11000),  At(RecordKind::kQueued, 12000, 3)};
  for (auto& event : events) recorder.Record(event);
  const auto& m = recorder.stats().messages;
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].outcome, MessageOutcome::kTimedOut);
  // The attempt number comes from the event itself: two sends were recorded, but the last was
  // marked attempt 5.
  EXPECT_EQ(m[0].attempts, 5);
  EXPECT_EQ(m[1].outcome, MessageOutcome::kCleared);
  EXPECT_EQ(m[1].sends, 0);
  EXPECT_EQ(m[2].outcome, MessageOutcome::kPending);
  // Numbering runs on after the queue is cleared, so the new message is 3 and not 1.
  EXPECT_EQ(m[2].number, 3);
}

// A long queue sent in order, acknowledged one by one, then cleared: each
// first send finds its own record however many went before it.
TEST(Recorder, ALongQueueIsSentInOrderAndTheRestCleared) {
  Recorder recorder;
  constexpr int kQueued = 200, kSent = 150;
  std::vector<LogRecord> events;
  // Sequences wrap at 100, so messages 1 and 101 share sequence 1 and a record cannot be found by
  // sequence alone. All 200 are queued by 200 ms, before the first send at 1000 ms.
  for (int i = 1; i <= kQueued; ++i) events.push_back(At(RecordKind::kQueued, i, i % 100));
  for (int i = 1; i <= kSent; ++i) {
    events.push_back(At(RecordKind::kSent, 1000 * i, i % 100, 1));
    events.push_back(At(RecordKind::kAck, 1000 * i + 300, 0, 1));
  }
  // The mode change comes after the last acknowledgement at 150,300 ms and clears the 50 messages
  // never sent.
  events.push_back(At(RecordKind::kMode, 999'000));
  for (auto& event : events) recorder.Record(event);
  const RunStats& s = recorder.stats();
  EXPECT_EQ(s.first_sends, kSent);
  EXPECT_EQ(s.acked_at[0], kSent);
  ASSERT_EQ(s.messages.size(), static_cast<std::size_t>(kQueued));
  for (int i = 0; i < kQueued; ++i) {
    const auto& m = s.messages[static_cast<std::size_t>(i)];
    EXPECT_EQ(m.outcome, i < kSent ? MessageOutcome::kAcked : MessageOutcome::kCleared) << i;
    EXPECT_EQ(m.sends, i < kSent ? 1 : 0) << i;
  }
}

// The log writes each moment to the millisecond; a run's length is read back
// from two of them, so the run counts it the same way.
TEST(Recorder, LengthIsFromTheRoundedStartToTheRoundedEnd) {
  Recorder recorder;
  LogRecord start = At(RecordKind::kStart, 0);
  start.time = 400us;
  LogRecord end = At(RecordKind::kEnd, 0);
  end.time = 10s + 600us;
  recorder.Record(start);
  recorder.Record(end);
  // The start rounds down to 0 ms and the end up to 10,001 ms. Subtracting first would give
  // 10,000.2 ms, which rounds to 10,000.
  EXPECT_EQ(recorder.stats().length(), Duration(10001ms));
}

TEST(TestMessageText, NumberedAndCutAtTheMessageLimit) {
  // The third argument counts the characters after the 15-character prefix "TEST 0001/0100 ": 15 +
  // 9 = 24 here, and 15 + 40 = 55 in the next check.
  EXPECT_EQ(station::TestMessageText(1, 100, 9), "TEST 0001/0100 The quick");
  EXPECT_EQ(station::TestMessageText(42, 50, 40).size(), 55u);
  // 15 + 127 would be 142 characters, so the text is cut to the limit of 128.
  EXPECT_EQ(station::TestMessageText(1, 1, 127).size(), 128u);
}

}  // namespace
}  // namespace stats
