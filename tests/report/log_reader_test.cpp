// Reading a log as a stream: any split of the bytes reads the same, CR LF like
// LF, skipped lines counted but only the first named, stations apart, and what
// is kept bounded however long the log.

#include <gtest/gtest.h>

#include <limits>

#include "report/agreement.h"
#include "report/pictures.h"
#include "report/report.h"
#include "stats/run_json.h"

namespace report {
namespace {

using namespace std::chrono_literals;

// Two messages, the second sent twice, of a test of 2 that passes at 90 %.
const std::string kRun =
    "0.000 event start log=3 date=2026-12-24T23:05:11+00:00 version=0.1.0 port=COM1 station=A "
    "mode=filtered peer=echo loss=20 seed=7 test=2 pass=90 site=Hill%20top device=simulated\n"
    "1.000 event queued seq=1 length=3\n"
    "1.000 tx lead=494 data=83 tail=275 bytes=10: AA 55 01 27 FF 03 61 62 63 0D\n"
    "1.852 event sent seq=1 attempt=1 first\n"
    "2.164 rx bytes=12: AA 55 30 31 30 31 30 31 41 43 4B 0D\n"
    "2.164 event ack attempt=1 rtt=0.312\n"
    "3.000 event queued seq=2 length=3\n"
    "3.000 tx lead=494 data=83 tail=275 bytes=10: AA 55 02 27 FF 03 64 65 66 0D\n"
    "3.852 event sent seq=2 attempt=1 first\n"
    "8.000 tx lead=494 data=83 tail=275 bytes=10: AA 55 02 27 FF 03 64 65 66 0D\n"
    "8.852 event sent seq=2 attempt=2 retry\n"
    "9.252 rx bytes=12: AA 55 30 31 30 31 30 31 41 43 4B 0D\n"
    "9.252 event ack attempt=2 rtt=0.400\n"
    "10.000 stats typed=2 refused=0 first=2 retries=1 resends=0 acked=2 ack1=1 ack2=1 ack3=0 "
    "ack4=0 ack5=0 stray=0 timeouts=0 rtt_min=0.312 rtt_median=0.312 rtt_p90=0.400 "
    "rtt_max=0.400 shown=0 repeats=0 badcheck=0 bytes=24 noframe=0 beacons=0 lines=0 "
    "keyed=2.556 duty=25.6 length=10.000\n"
    "10.000 event end date=2026-12-24T23:05:21+00:00\n";

// Builds the same log with CR LF line ends; every LF in the input gains a CR, so the input must
// not have CR LF already.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Renders a page the streaming way, to be compared with RenderReport on the whole text. The reader
// hands each run to the writer through a callback that holds a reference to it, so the writer is
// declared first and outlives the reader. The page arrives in parts through the writer's own
// callback.
std::string PageInPieces(const std::string& log, std::size_t piece) {
  std::string page;
  PageWriter writer([&page](std::string_view s) { page += s; }, "x.log");
  LogReader reader([&writer](Run&& run) { writer.Add(run); });
  for (std::size_t at = 0; at < log.size(); at += piece)
    reader.Feed(std::string_view(log).substr(at, piece));
  // The reader finishes first, so that a run still open at the end of the log reaches the writer
  // before the page is closed.
  reader.Finish();
  writer.Finish(reader);
  return page;
}

// One JSON object to a line for each run, judged as well, so two logs can be compared by their
// figures without the page.
std::string JsonOf(const std::string& log) {
  std::string out;
  for (const Run& run : ReadLog(log).runs)
    out += stats::RunJson(run.start, run.end, run.stats, Judge(run)).dump() + "\n";
  return out;
}

TEST(LogReader, AnySplitAndEitherLineEndReadTheSame) {
  // A bad line between two good runs, so the splits also fall inside skipped text and the line
  // numbers on the page have to agree.
  const std::string log = kRun + "garbage\n" + kRun;
  const std::string whole = RenderReport(log, "x.log");
  // Pieces of 1 part every CR from its LF, 7 cuts at shifting places within lines, and 4096 holds
  // the whole log at once.
  for (std::size_t piece : {1u, 2u, 7u, 64u, 4096u}) {
    EXPECT_EQ(PageInPieces(log, piece), whole) << "pieces of " << piece;
    EXPECT_EQ(PageInPieces(Crlf(log), piece), whole) << "CR LF in pieces of " << piece;
  }
  EXPECT_EQ(JsonOf(Crlf(log)), JsonOf(log));
  const auto book = ReadLog(Crlf(log));
  ASSERT_EQ(book.runs.size(), 2u);
  EXPECT_EQ(book.runs[0].start.at("device"), "simulated");  // not "simulated\r"
  // The log has site=Hill%20top: values are split at blanks, so a blank inside one is written as
  // %20 and decoded on reading.
  EXPECT_EQ(book.runs[0].start.at("site"), "Hill top");
  EXPECT_EQ(book.runs[0].end.at("date"), "2026-12-24T23:05:21+00:00");
  // Three sends but two messages, since the retry belongs to the second one.
  EXPECT_EQ(book.runs[0].stats.messages.size(), 2u);
  EXPECT_EQ(book.bad_count, 1);
}

TEST(LogReader, NamesTheFirstSkippedLinesAndCountsTheRest) {
  std::string log = kRun;
  for (int i = 0; i < 250; ++i) log += "junk\n";
  // With its time and kind in front this line is longer than kMaxLine. The reader has to drop it
  // up to its line end and then pick up the start of the next run.
  log += "1.000 tx " + std::string(kMaxLine, 'x') + "\n" + kRun;
  const auto book = ReadLog(log);
  EXPECT_EQ(book.bad_count, 251);
  ASSERT_EQ(book.bad.size(), kListed);
  EXPECT_EQ(book.bad.front().number, 16);
  EXPECT_EQ(book.bad.back().number, 115);
  EXPECT_EQ(book.runs.size(), 2u);  // the run after the long line is read
  const std::string page = RenderReport(log, "x.log");
  EXPECT_NE(page.find("<li>line 115: no time and kind</li>"), std::string::npos);
  EXPECT_EQ(page.find("<li>line 116:"), std::string::npos);
  EXPECT_NE(page.find("and 151 more"), std::string::npos);
  // A long line without its end is not kept either.
  const auto cut = ReadLog(kRun + std::string(kMaxLine + 10, 'y'));
  // The overlong tail counts as one bad line, and being cut off is the reason given, not its
  // length.
  ASSERT_EQ(cut.bad.size(), 1u);
  EXPECT_EQ(cut.bad[0].reason, "cut off: no line end");
}

// No run here has an end line, so each start line also closes the run before it. The loop includes
// kRunsShown and thus writes one run more than the page shows in full.
TEST(PageWriter, ShowsTheFirstRunsInFullAndCountsTheRest) {
  std::string log;
  for (int i = 0; i <= kRunsShown; ++i)
    log += "0.000 event start log=3 date=x port=COM1 device=d\n";
  const std::string page = RenderReport(log, "x.log");
  EXPECT_NE(page.find("id=\"run-" + std::to_string(kRunsShown) + "\""), std::string::npos);
  EXPECT_EQ(page.find("id=\"run-" + std::to_string(kRunsShown + 1) + "\""), std::string::npos);
  // The total still counts the run that is not shown, and thousands are set apart by a blank.
  EXPECT_NE(page.find("The log holds 1 001 runs"), std::string::npos);
}

TEST(LogReader, EachStationTagIsItsOwnStreamOfRuns) {
  // Two stations' lines interleaved, as a study writes them.
  std::string log;
  std::size_t at = 0;
  while (at < kRun.size()) {
    // The + 1 keeps the line end with the line. kRun ends in a line end, so the search finds one
    // each time round and the loop stops at the end of the text.
    const auto end = kRun.find('\n', at) + 1;
    const std::string line = kRun.substr(at, end - at);
    // Every line appears once under each tag. A reader that mixed the two streams would see each
    // event twice and get the counts below wrong.
    log += "@A " + line + "@far-end " + line;
    at = end;
  }
  // Two lines that belong to no run: a tag with no name after the @, and a tag with nothing behind
  // it.
  log += "@ 1.000 event end\n@A\n";
  const auto book = ReadLog(log);
  ASSERT_EQ(book.runs.size(), 2u);
  EXPECT_EQ(book.runs[0].station, "A");
  EXPECT_EQ(book.runs[1].station, "far-end");
  for (const auto& run : book.runs) {
    EXPECT_EQ(run.stats.acked(), 2);
    EXPECT_EQ(run.stats.retries, 1);
  }
  EXPECT_EQ(book.bad_count, 2);
  EXPECT_EQ(book.bad[0].reason, "a station tag without a name");
  EXPECT_NE(RenderReport(log, "x").find("Run 2, station far-end: 2026-12-24 23:05:11"),
            std::string::npos);
  // The start line of kRun says station=A, yet the station is empty here: it is taken from the tag
  // before the line and not from that field.
  EXPECT_EQ(ReadLog(kRun).runs.at(0).station, "");
}

// 20,000 sends 3 s apart, far more than the timeline has slots, so slots have to be merged as the
// run grows.
TEST(LogReader, TheTimelineKeepsItsSlotsHoweverLongTheRun) {
  std::string log = "0.000 event start log=3 date=x port=COM1 device=d\n";
  for (int s = 0; s < 20'000; ++s) {
    log += std::to_string(s * 3) + ".000 tx lead=494 data=83 tail=275 bytes=1: AA\n";
  }
  const auto book = ReadLog(log);
  ASSERT_EQ(book.runs.size(), 1u);
  const auto& slots = book.runs[0].timeline.lane(Lane::kKeyed);
  EXPECT_LE(slots.size(), Timeline::kSlots);
  // More than half the slots must still be in use, so merging may not make the picture much
  // coarser than the limit demands.
  EXPECT_GT(slots.size(), Timeline::kSlots / 2);
  std::int64_t count = 0;
  for (const auto& slot : slots) count += slot.count;
  // Merged slots add up their counts, so no send is lost however coarse the slots become.
  EXPECT_EQ(count, 20'000);
  // One send keys for lead + data + tail, 494 + 83 + 275 = 852 ms. The sum is exact, as it does
  // not depend on the slots.
  EXPECT_EQ(book.runs[0].stats.keyed, 20'000 * 852ms);
}

// Sets the figures worked out from the events against those in the run's own stats line. The
// unchanged kRun agrees in all 27 figures that its stats line holds.
TEST(Agreement, NamesEveryFigureThatDiffersAndByHowMuch) {
  const auto run = ReadLog(kRun).runs.at(0);
  EXPECT_TRUE(Compare(run.stats, run.sends, run.stats_line).differ.empty());
  EXPECT_EQ(Compare(run.stats, run.sends, run.stats_line).compared, 27);
  struct Case {
    const char* key;
    const char* value;
    const char* by;  // empty: within what rounding allows
  };
  // The events give three sends of 852 ms, so keyed is 2.556 s: a logged 2.563 is +0.007 s off,
  // while 2.558 is near enough to pass as rounding. The median of 0.312 and 0.400 is the lower
  // one, so 9.999 is +9.687 s off. The keyed time over 10 s gives a duty of 25.6 %, and 945.1 is
  // +919.5 % off.
  const Case cases[] = {
      {"duty", "945.1", "+919.5 %"},
      {"rtt_median", "9.999", "+9.687 s"},
      {"stray", "5", "+5"},
      {"keyed", "2.563", "+0.007 s"},
      {"keyed", "2.558", ""},
      {"ack3", "1", "+1"},
      {"noframe", "3", "+3"},
      {"length", "10.100", "+0.100 s"},
      {"rtt_min", "-", ""},
      // A difference longer than any fixed buffer is told whole.
      {"duty", "1e70",
       "+10000000000000000725314363815292351261583744096465219555182101554790400.0 %"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so just one figure is wrong at a time and exactly one difference
    // is expected.
    auto line = run.stats_line;
    line[c.key] = c.value;
    const auto a = Compare(run.stats, run.sends, line);
    // An empty amount has two meanings in the table. With a number it means that no difference is
    // reported; with "-" the figure is reported, but there is no number to subtract and so no
    // amount.
    if (std::string(c.by).empty() && std::string(c.value) != "-") {
      EXPECT_TRUE(a.differ.empty()) << c.key << "=" << c.value;
      continue;
    }
    ASSERT_EQ(a.differ.size(), 1u) << c.key << "=" << c.value;
    EXPECT_EQ(a.differ[0].figure, c.key);
    EXPECT_EQ(a.differ[0].logged, c.value);
    EXPECT_EQ(a.differ[0].by, c.by);
  }
  auto line = run.stats_line;
  line["keyed"] = "2.563";
  line["stray"] = "5";
  std::string log = kRun;
  // Seven characters for seven, so the stats line is still well formed and just this one figure
  // contradicts the events.
  log.replace(log.find("stray=0"), 7, "stray=5");
  const std::string page = RenderReport(log, "x");
  EXPECT_NE(page.find("stray acknowledgements (stray): the run said 5, its events give 0, by +5"),
            std::string::npos);
}

// Bins have a round width chosen from the range of the values and start at a round value at or
// below the lowest.
TEST(RoundTripBins, RoundWidthsOverTheRangeAndOneBinForEqualValues) {
  auto ms = [](std::initializer_list<int> values) {
    std::vector<stats::Duration> out;
    for (int v : values) out.push_back(std::chrono::milliseconds(v));
    return out;
  };
  EXPECT_TRUE(RoundTripBins({}).empty());
  // Equal values have a range of zero, from which no width can be worked out, so they share a
  // single bin.
  const auto equal = RoundTripBins(ms({312, 312, 312}));
  ASSERT_EQ(equal.size(), 1u);
  EXPECT_EQ(equal[0].from_ms, 312);
  EXPECT_EQ(equal[0].count, 3);
  // The range of 40 ms gives bins of 5 ms. The value 340 lies on the upper edge of the eighth bin,
  // 335 to 340, and belongs to the next one, so there are nine bins and the last holds one value.
  const auto spread = RoundTripBins(ms({300, 305, 329, 340}));
  ASSERT_EQ(spread.size(), 9u);  // 5 ms wide, from 300
  EXPECT_EQ(spread.front().from_ms, 300);
  EXPECT_EQ(spread.front().to_ms, 305);
  EXPECT_EQ(spread.back().count, 1);
  int total = 0;
  for (const auto& b : spread) total += b.count;
  EXPECT_EQ(total, 4);
  // A range of 2000 ms gives bins of 200 ms.
  EXPECT_EQ(RoundTripBins(ms({300, 2300})).front().to_ms - 300, 200);
}

// Values are rounded to the decimals asked for. One that rounds to zero loses its minus sign, so
// -0.04 gives 0.0, and a huge value or one that is not a number becomes a plain 0, whatever the
// decimals, so that it cannot spoil a picture.
TEST(Pictures, NumbersAsTheyAreDrawn) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0, 0, "0"},         {959.96, 1, "960.0"}, {12.346, 2, "12.35"},
      {-3.25, 2, "-3.25"}, {0.0004, 3, "0.000"}, {-0.04, 1, "0.0"},
      {7.05, 3, "7.050"},  {1e300, 1, "0"},      {std::numeric_limits<double>::quiet_NaN(), 1, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Num(c.value, c.decimals), c.text) << c.value;
}

TEST(Pictures, EqualRoundTripsDrawALevelLineAndNothingIsEverNotANumber) {
  // Built by hand, so both the messages and the list of round trips have to be filled, as the
  // reader would do from a log.
  stats::RunStats s;
  for (int i = 1; i <= 3; ++i) {
    auto& m = s.messages.emplace_back();
    m.number = i;
    m.outcome = stats::MessageOutcome::kAcked;
    m.rtt = 312ms;
    s.rtts.push_back(312ms);
  }
  const std::string plot = RoundTripPlotSvg(s);
  // The first and the last of the three dots are at the same height. The lowest and highest round
  // trip are equal here, and scaling by their difference would divide by zero.
  for (const char* dot : {"cx=\"90.0\" cy=\"95.0\"", "cx=\"940.0\" cy=\"95.0\""})
    EXPECT_NE(plot.find(dot), std::string::npos) << dot;
  // A run of one line, of no length, with nothing in it.
  const std::string page = RenderReport("0.000 event start log=3 date=x port=COM1 device=d\n", "x");
  // A plain search of the whole page, so its wording may not contain these letters either: a word
  // such as "info" would fail the test.
  for (const char* bad : {"nan", "inf"}) EXPECT_EQ(page.find(bad), std::string::npos) << bad;
}

TEST(RenderReport, TheConditionsVerdictAndEveryMessageAreOnThePage) {
  std::string interrupted = kRun;
  // The goal becomes 5 messages while 2 are acknowledged, which is 40 % and below the 90 % needed
  // to pass.
  interrupted.replace(interrupted.find("test=2"), 6, "test=5");
  // The search starts before the final line end, so it finds the one in front of the last line.
  // Everything from there on is replaced by an end line that says the run was interrupted.
  interrupted.replace(interrupted.rfind("\n", interrupted.size() - 2), std::string::npos,
                      "\n10.000 event end date=2026-12-24T23:05:21+00:00 interrupted=2/5\n");
  struct Case {
    std::string log;
    std::vector<std::string> parts;
  };
  // A complete run that passes, a run that only answers and queues nothing, and the interrupted
  // run that fails. The parts are exact pieces of markup, so a change to the page's tags or
  // classes has to be made here too.
  const Case cases[] = {
      {kRun,
       {"<span class=\"result\">PASS</span>2 of 2 messages acknowledged (100 %), none timed out, "
        "median round trip 0.312 s",
        "<th>Site</th><td>Hill top</td>", "<td>LINKCHK 0.1.0</td>",
        "<th>Ended</th><td>2026-12-24 23:05:21 +00:00</td>",
        "answers with echo, 20 % of sends lost, seed 7",
        "<td class=\"n\">2</td><td class=\"n\">3.000 s</td><td class=\"n\">2</td><td "
        "class=\"acknowledged\">acknowledged</td><td class=\"n\">0.400 s</td>",
        "class=\"rtt-plot\"", "id=\"glossary\""}},
      {"0.000 event start log=3 date=x port=COM1 answer=echo device=/dev/ttyUSB0\n",
       {"<th>Left answering</th><td>acknowledges every good frame and sends its text back</td>",
        "<th>Device</th><td>/dev/ttyUSB0</td>", "No message was queued in this run."}},
      {interrupted,
       {"<span class=\"result\">FAIL</span>2 of 5 messages",
        "The run was ended early: interrupted after 2 of 5."}},
  };
  for (const auto& c : cases) {
    const std::string page = RenderReport(c.log, "x.log");
    for (const auto& part : c.parts) EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace report
