// The page of a log: escaped texts, bad and cut-off lines named and skipped,
// one section per run with its figures and pictures.

#include "report/report.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace report {
namespace {

const std::string kRun =
    "0.000 event start log=2 date=2026-12-23T14:05:11+01:00 port=COM1 device=simulated\n"
    "1.000 event queued seq=1 length=3\n"
    "1.000 tx lead=494 data=83 tail=275 bytes=10: AA 55 01 27 FF 03 61 62 63 0D\n"
    "1.852 event sent seq=1 attempt=1 first\n"
    "2.164 rx bytes=12: AA 55 30 31 30 31 30 31 41 43 4B 0D\n"
    "2.164 event ack attempt=1 rtt=0.312\n"
    "3.000 stats typed=1 refused=0 first=1 retries=0 resends=0 acked=1 timeouts=0 shown=0 "
    "repeats=0 badcheck=0 beacons=0 lines=0 bytes=12\n"
    "3.000 event end\n";

TEST(ReadLog, RecordsTheEventsOfEachRun) {
  const auto book = ReadLog(kRun + kRun);
  ASSERT_EQ(book.runs.size(), 2u);
  EXPECT_TRUE(book.bad.empty());
  const auto& run = book.runs[1];
  // Line numbers count through the whole log and do not start again with each run.
  EXPECT_EQ(run.first_line, 9);
  EXPECT_EQ(run.start.at("date"), "2026-12-23T14:05:11+01:00");
  // Index 0 stands for the first attempt.
  EXPECT_EQ(run.stats.acked_at[0], 1);
  EXPECT_EQ(run.stats.rtts.at(0), std::chrono::milliseconds(312));
  EXPECT_EQ(run.stats.keyed, std::chrono::milliseconds(852));
  const auto& sent = run.timeline.lane(Lane::kSent);
  // A lane also holds slots in which nothing happened, so the first one with a count is looked
  // for.
  const auto mark = std::ranges::find_if(sent, [](const Slot& s) { return s.count > 0; });
  ASSERT_NE(mark, sent.end());
  // The sent line carries no text. The abc comes from the bytes 61 62 63 of the tx line before it,
  // so the reader has to keep the last frame until then.
  EXPECT_EQ(mark->title, "1.852 s: first send, sequence 1, attempt 1: abc");
  // The page reports agreement although the stats line lacks some figures: those that are absent
  // do not count as different.
  EXPECT_NE(RenderReport(kRun, "x.log").find("class=\"agree\""), std::string::npos);
}

TEST(ReadLog, NamesEveryLineItSkips) {
  struct Case {
    const char* line;
    const char* reason;
  };
  // Each line breaks one rule: no time, one decimal instead of three, fewer bytes than announced,
  // bytes that are not hex, an attempt or a sequence number out of range, a value that is no
  // number, or an unknown kind.
  const Case cases[] = {
      {"garbage", "no time and kind"},
      {"1.5 event end", "no time in seconds at its start"},
      {"1.000 tx lead=494 data=83 tail=275 bytes=10: AA 55",
       "tx line without lead, data, tail and its bytes"},
      {"1.000 rx bytes=2: AA", "rx line without its bytes"},
      {"1.000 rx bytes=1: ZZ", "rx line without its bytes"},
      {"1.000 event sent seq=1 attempt=9 first", "event sent without seq, attempt and kind"},
      {"1.000 event ack attempt=1 rtt=soon", "event ack without rtt"},
      {"1.000 event shown seq=300 length=1", "event shown without seq and length"},
      {"1.000 hello world", "neither tx, rx, event nor stats"},
  };
  for (const auto& c : cases) {
    // The bad line stands between two good runs, which shows that it is skipped alone and that
    // reading goes on after it.
    const auto book = ReadLog(kRun + c.line + "\n" + kRun);
    ASSERT_EQ(book.bad.size(), 1u) << c.line;
    EXPECT_EQ(book.bad[0].number, 9) << c.line;
    EXPECT_EQ(book.bad[0].reason, c.reason) << c.line;
    EXPECT_EQ(book.runs.size(), 2u) << c.line;
  }
  // The last line has no line end, so it is reported as cut off and its fields are not judged.
  const auto cut = ReadLog(kRun + "4.000 tx lead=49");
  ASSERT_EQ(cut.bad.size(), 1u);
  EXPECT_EQ(cut.bad[0].reason, "cut off: no line end");
}

TEST(RenderReport, EveryTextFromTheLogIsInert) {
  // Markup reaches the page by several ways: values of the start line, the text of an error, an
  // unknown event, the file name, and the bytes 3C 62 3E 27 22 of a frame, which are the
  // characters <b>'".
  const std::string hostile =
      "0.000 event start log=2 date=<script>alert(1)</script> port=COM1 device=<img src=x "
      "onerror=alert(2)>\n"
      "1.000 tx lead=494 data=83 tail=275 bytes=12: AA 55 01 27 FF 05 3C 62 3E 27 22 0D\n"
      "1.852 event sent seq=1 attempt=1 first\n"
      "2.000 event error <svg onload=alert(3)>\n"
      "3.000 event <iframe src=\"http://example.com\">\n"
      "4.000 tx lead=1 data=2 tail=3 bytes=5: <b>\n";
  const std::string page = RenderReport(hostile, "a\"b<c>.log");
  // The page draws its own svg elements, so only one with an onload attribute is searched for.
  for (const char* raw : {"<script", "<img", "<svg onload", "<iframe", "<b>", "a\"b", "'\""}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;&#39;&quot;"), std::string::npos);  // the frame's text
  EXPECT_NE(page.find("line 6: tx line without lead"), std::string::npos);
  // ESC is not allowed in the page and becomes the replacement character, EF BF BD in UTF-8. The
  // characters after it are harmless as text and stay.
  EXPECT_EQ(Escape(std::string("a\x1b[2Jb", 6)), "a\xEF\xBF\xBD[2Jb");
}

TEST(RenderReport, HasTheFiguresTimelineAndHistogramsOfEachRun) {
  // The same run twice, so the ids must carry the run's number to be different.
  const std::string page = RenderReport(kRun + kRun, "run.log");
  for (const char* part :
       {"id=\"run-1\"", "id=\"run-2\"", "id=\"timeline-2\"", "class=\"histogram attempts\"",
        "class=\"histogram rtt\"", "Duty cycle", "<td class=\"n\">0.312 s</td>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // Compares two first positions: the first such address on the page has to be the name of the SVG
  // namespace, which a browser does not load.
  EXPECT_EQ(page.find("http://"), page.find("http://www.w3.org/2000/svg"));
}

}  // namespace
}  // namespace report
