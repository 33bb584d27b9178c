// What a run was made under and what it came to, as the log keeps them and a
// script reads them: the start and end lines' fields, the verdict, the JSON.

#include <gtest/gtest.h>

#include "stats/log_format.h"
#include "stats/run_json.h"
#include "stats/verdict.h"

namespace stats {
namespace {

using namespace std::chrono_literals;

// The percent sign is itself escaped, or a text such as "%20" would come back as a space. Escaping
// goes byte by byte: the two UTF-8 bytes of "ü" become %C3%BC. An equals sign stays as it is.
TEST(LogFields, EscapedValuesComeBackAsTheyWere) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"Hill top", "Hill%20top"},
      {"100% sure", "100%25%20sure"},
      {"tab\tand\r\nline", "tab%09and%0D%0Aline"},
      {"Zürich", "Z%C3%BCrich"},
      {"a=b", "a=b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeField(c.text), c.escaped);
    EXPECT_EQ(UnescapeField(c.escaped), c.text);
  }
  // A '%' not followed by two hex digits is kept as it is.
  EXPECT_EQ(UnescapeField("50%"), "50%");
  // Here "zz" are no hex digits and the last percent sign has just one digit after it, so a reader
  // must check the length before it looks at two.
  EXPECT_EQ(UnescapeField("%zz%4"), "%zz%4");
}

// Goes through text and back, so the numbers return as strings and port 2 as "COM2". The `log`
// field is the format's number, which the writer adds itself; it isn't part of the conditions.
TEST(LogFields, TheStartLineKeepsEveryConditionAndReadsBack) {
  RunConditions c;
  c.version = "0.1.0";
  c.date = "2026-12-24T23:05:11+00:00";
  c.port = 2;
  c.device = "simulated KM-450, echo peer";
  c.station = "A";
  c.mode = "filtered";
  c.peer = "echo";
  c.loss = 20;
  c.bit_errors = 0.5;
  c.seed = 7;
  c.test = 50;
  c.test_length = 55;
  c.gap = 2;
  c.pass = 90;
  c.site = "Hill top, mast 2";
  // A value made to look like another field. Its space is escaped, so it stays one word,
  // "note=device=fake%20100%25", and must be split at its first equals sign to leave the real
  // device alone.
  c.note = "device=fake 100%";
  const auto line = ParseLogLine("0.000 event " + FormatStartText(c));
  ASSERT_EQ(line.type, ParsedLine::Type::kStart) << line.text;
  const LineFields want = {
      {"log", "3"},     {"date", c.date},     {"version", "0.1.0"},
      {"port", "COM2"}, {"station", "A"},     {"mode", "filtered"},
      {"peer", "echo"}, {"loss", "20"},       {"bit-errors", "0.5"},
      {"seed", "7"},    {"test", "50"},       {"test-length", "55"},
      {"gap", "2"},     {"pass", "90"},       {"site", "Hill top, mast 2"},
      {"note", c.note}, {"device", c.device},
  };
  EXPECT_EQ(line.fields, want);
}

// The oldest form has no names: the word after "start" is the port, the rest of the line with its
// spaces is the device, and the reader supplies `log` as 1. An end line may have no fields at all,
// and the pair 3 and 20 is written as "3/20".
TEST(LogFields, OlderStartLinesAndEndLinesRead) {
  const struct {
    std::string line;
    LineFields fields;
  } cases[] = {
      {"0.000 event start COM1 simulated KM-450",
       {{"log", "1"}, {"port", "COM1"}, {"device", "simulated KM-450"}}},
      {"0.000 event start log=2 date=2026-12-23T14:05:11+01:00 port=COM1 device=/dev/ttyUSB0",
       {{"log", "2"},
        {"date", "2026-12-23T14:05:11+01:00"},
        {"port", "COM1"},
        {"device", "/dev/ttyUSB0"}}},
      {"9.000 event end", {}},
      {"9.000 event " + FormatEndText("2026-12-24T23:06:00+00:00", std::pair{3, 20}),
       {{"date", "2026-12-24T23:06:00+00:00"}, {"interrupted", "3/20"}}},
  };
  for (const auto& c : cases) {
    const auto line = ParseLogLine(c.line);
    EXPECT_NE(line.type, ParsedLine::Type::kBad) << c.line << ": " << line.why;
    EXPECT_EQ(line.fields, c.fields) << c.line;
  }
  // After "end" a word that isn't a named field makes the whole line bad; it isn't skipped.
  EXPECT_EQ(ParseLogLine("9.000 event end nonsense").type, ParsedLine::Type::kBad);
}

// Every acknowledgement comes at the first attempt with the same round trip, so the median is
// 0.312 s for any count above zero. With none there is no median, and the verdict's line ends
// without one.
RunStats Acked(int acknowledged, int timed_out) {
  RunStats s;
  s.acked_at[0] = acknowledged;
  s.timed_out = timed_out;
  for (int i = 0; i < acknowledged; ++i) s.rtts.push_back(312ms);
  return s;
}

// The share is taken of the messages the test asked for, not of those finished: 1 of 20 is 5 %
// although nothing timed out. The pass mark is inclusive, so 45 of 50 at 90 passes and 44 doesn't.
// Without a mark `passed` stays empty, yet the status can still be 3, as for 0 of 1. An
// interrupted run gives 4.
TEST(Verdict, TheLineAndTheExitStatusTellTheOutcome) {
  const struct {
    int acked, timed_out;
    std::optional<int> test;
    std::optional<double> pass;
    bool interrupted;
    std::string line;
    int status;
    std::optional<bool> passed;
  } cases[] = {
      {50, 0, 50, std::nullopt, false,
       "50 of 50 messages acknowledged (100 %), none timed out, median round trip 0.312 s", 0,
       std::nullopt},
      {48, 2, 50, 90, false,
       "48 of 50 messages acknowledged (96 %), 2 timed out, median round trip 0.312 s", 0, true},
      {45, 0, 50, 90, false,
       "45 of 50 messages acknowledged (90 %), none timed out, median round trip 0.312 s", 0, true},
      {44, 6, 50, 90, false,
       "44 of 50 messages acknowledged (88 %), 6 timed out, median round trip 0.312 s", 3, false},
      {2, 1, 3, 90, false,
       "2 of 3 messages acknowledged (66.7 %), 1 timed out, median round trip 0.312 s", 3, false},
      {1, 0, 20, std::nullopt, true,
       "1 of 20 messages acknowledged (5 %), none timed out, median round trip 0.312 s", 4,
       std::nullopt},
      {0, 1, 1, std::nullopt, false, "0 of 1 message acknowledged (0 %), 1 timed out", 3,
       std::nullopt},
      // Without a test nothing fails the run.
      {0, 0, std::nullopt, std::nullopt, false,
       "0 of 0 messages acknowledged (0 %), none timed out", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const Verdict v = Judge(Acked(c.acked, c.timed_out), c.test, c.pass, c.interrupted);
    EXPECT_EQ(v.Line(), c.line);
    EXPECT_EQ(v.ExitStatus(), c.status) << c.line;
    EXPECT_EQ(v.passed(), c.passed) << c.line;
  }
  EXPECT_EQ(Judge(Acked(1, 0), 20, std::nullopt, true).InterruptedText(),
            "interrupted after 1 of 20");
}

TEST(RunJson, ConditionsAsNumbersWhereTheyAreFiguresAndMessagesInOrder) {
  Recorder recorder;
  // One message from queue to acknowledgement. The queued record keeps its default time, which the
  // CSV shows as 0.000. The round trip runs from the send, not from queueing: 1212 ms less 900 ms
  // is 312 ms. The acknowledgement sets no sequence and is still credited to message 1.
  std::vector<LogRecord> events(4);
  events[0].kind = RecordKind::kQueued;
  events[0].sequence = 1;
  events[0].length = 55;
  events[1].kind = RecordKind::kSent;
  events[1].time = 900ms;
  events[1].sequence = 1;
  events[1].attempt = 1;
  events[2].kind = RecordKind::kAck;
  events[2].time = 1212ms;
  events[2].attempt = 1;
  events[3].kind = RecordKind::kEnd;
  events[3].time = 2s;
  for (auto& e : events) recorder.Record(e);
  const auto& s = recorder.stats();
  // One of 2 is 50 %, below the mark of 90, so the result is FAIL; but the run was also
  // interrupted, and that decides the exit status, 4 instead of 3. The field values are passed in
  // already unescaped, so "Hill%" must come out unchanged. Hyphens in names become underscores in
  // the JSON.
  const auto doc = RunJson({{"log", "3"}, {"loss", "20"}, {"site", "Hill%"}, {"bit-errors", "x"}},
                           {{"interrupted", "1/2"}}, s, Judge(s, 2, 90, true));
  EXPECT_EQ(doc["log_format"], 3);
  EXPECT_EQ(doc["conditions"]["loss"], 20);
  EXPECT_EQ(doc["conditions"]["site"], "Hill%");
  EXPECT_EQ(doc["conditions"]["bit_errors"], "x");  // not a number: kept as text
  EXPECT_EQ(doc["end"]["interrupted"], "1/2");
  ASSERT_EQ(doc["messages"].size(), 1u);
  EXPECT_EQ(doc["messages"][0]["outcome"], "acknowledged");
  EXPECT_DOUBLE_EQ(doc["messages"][0]["rtt_s"].get<double>(), 0.312);
  EXPECT_EQ(doc["verdict"]["exit_status"], 4);
  EXPECT_EQ(doc["verdict"]["result"], "FAIL");
  EXPECT_EQ(doc["verdict"]["interrupted_text"], "interrupted after 1 of 2");
  // The CSV has its times in seconds with three decimals, and `ended_s` is the moment of the
  // acknowledgement, not the end of the run at 2 s.
  EXPECT_EQ(MessagesCsv(s),
            "number,sequence,queued_s,length,attempts,sends,outcome,rtt_s,ended_s\n"
            "1,1,0.000,55,1,1,acknowledged,0.312,1.212\n");
}

}  // namespace
}  // namespace stats
