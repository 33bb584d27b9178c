// Link studies on virtual time: known answers of the channel, a sweep that
// degrades as it should, the same bytes for the same seed, and a station's
// figures that the report finds again in that station's lines of the log.

#include "station/study.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "report/report.h"
#include "report/study_page.h"
#include "stats/log_format.h"

namespace station {
namespace {

stats::StudySetting Setting(int stations, int messages, double gap_seconds, double loss_percent) {
  stats::StudySetting s;
  s.stations = stations;
  s.messages = messages;
  s.gap_seconds = gap_seconds;
  s.loss_percent = loss_percent;
  s.duration_seconds = 900;
  s.seed = 11;
  return s;
}

// A point's figures and, when asked, its log.
struct Result {
  stats::StudyPoint point;
  std::string log;
};

Result RunPoint(const stats::StudySetting& setting, bool keep_log = false) {
  struct Text : platform::LineSink {
    std::string text;
    void WriteLine(std::string_view line) override { (text += line) += '\n'; }
  } log;
  StudyPointRun run;
  run.setting = setting;
  if (keep_log) run.log = &log;
  stats::StudyPoint point = RunStudyPoint(run);
  return {std::move(point), std::move(log.text)};
}

TEST(Study, KnownAnswers) {
  struct Case {
    const char* what;
    stats::StudySetting setting;
    int acked_at_first;  // of each station; -1: not checked
    int acked;
    int timed_out;
    int retries;
  };
  const Case cases[] = {
      {"one station and its peer, clean", Setting(1, 8, 5, 0), 8, 8, 0, 0},
      {"everything lost: five attempts each, then the time-out", Setting(2, 3, 5, 100), 0, 0, 3,
       4 * 3},
      {"two stations, clean, far apart", Setting(2, 6, 60, 0), -1, 6, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result result = RunPoint(c.setting);
    ASSERT_EQ(result.point.stations.size(), static_cast<std::size_t>(c.setting.stations));
    for (const stats::StationFigures& station : result.point.stations) {
      SCOPED_TRACE(station.name);
      const stats::RunStats& r = station.run;
      EXPECT_EQ(r.typed - r.refused, c.setting.messages);
      if (c.acked_at_first >= 0) {
        EXPECT_EQ(r.acked_at[0], c.acked_at_first);
      }
      EXPECT_EQ(r.acked(), c.acked);
      EXPECT_EQ(r.timed_out, c.timed_out);
      if (c.retries >= 0) {
        EXPECT_EQ(r.retries, c.retries);
      }
    }
  }
}

TEST(Study, DeliveryFallsAsStationsRiseWithShortGaps) {
  // Every station acknowledges what it hears: beyond two, the answers to one
  // frame are on the air together. A point may beat the one before only by
  // the band of noise; the last is far below the first.
  constexpr double kNoiseBand = 5;  // percentage points
  std::vector<double> delivery;
  for (int stations : {2, 3, 6}) {
    const auto sum = stats::Summarize(RunPoint(Setting(stations, 5, 5, 0)).point);
    ASSERT_TRUE(sum.delivery_percent.has_value());
    delivery.push_back(*sum.delivery_percent);
  }
  for (std::size_t i = 1; i < delivery.size(); ++i) {
    EXPECT_LE(delivery[i], delivery[i - 1] + kNoiseBand) << "point " << i + 1;
  }
  EXPECT_LT(delivery.back(), delivery.front() - 50);
}

TEST(Study, TheSameSeedGivesTheSameBytesAndAnotherSeedOtherFigures) {
  const stats::StudySetting setting = Setting(3, 6, 8, 30);
  auto document = [](const Result& result) {
    stats::Study study;
    study.points.push_back(result.point);
    return std::make_pair(stats::StudyJson(study).dump(2), report::RenderStudy(study));
  };
  const Result first = RunPoint(setting, true);
  const Result again = RunPoint(setting, true);
  EXPECT_EQ(document(first), document(again));
  EXPECT_EQ(first.log, again.log);

  stats::StudySetting other = setting;
  other.seed = 12;
  const auto figures = [&](const Result& result) {
    stats::Study study;
    study.points.push_back(result.point);
    return stats::StudyJson(study)["points"][0]["channel"].dump();
  };
  EXPECT_NE(figures(first), figures(RunPoint(other)));
}

// The figures of a stats line, by name ("typed=6 ... keyed=20.229").
std::map<std::string, std::string> Fields(const std::string& stats_line) {
  std::map<std::string, std::string> fields;
  std::istringstream words(stats_line);
  for (std::string word; words >> word;) {
    const auto eq = word.find('=');
    fields[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return fields;
}

TEST(Study, AStationsFiguresAreThoseTheReportFindsInItsLines) {
  const Result result = RunPoint(Setting(2, 6, 6, 20), true);
  int retries = 0;
  for (const stats::StationFigures& station : result.point.stations) {
    SCOPED_TRACE(station.name);
    const std::string tag = "@" + station.name + " ";
    std::string lines;
    int sends = 0;
    std::istringstream log(result.log);
    for (std::string line; std::getline(log, line);) {
      if (!line.starts_with(tag)) continue;
      lines += line.substr(tag.size()) + "\n";
      if (line.find(" tx ") != std::string::npos) ++sends;
    }
    const report::LogBook book = report::ReadLog(lines);
    EXPECT_TRUE(book.bad.empty());
    ASSERT_EQ(book.runs.size(), 1U);
    auto from_log = Fields(stats::FormatStatsLine(book.runs[0].stats));
    auto live = Fields(stats::FormatStatsLine(station.run));
    // The log keeps each send's parts in whole milliseconds: its keyed time
    // may be off by up to one a send, and the duty cycle with it.
    const double keyed_off = std::stod(from_log["keyed"]) - std::stod(live["keyed"]);
    EXPECT_LE(std::abs(keyed_off), 0.001 * sends);
    for (auto* fields : {&from_log, &live}) {
      fields->erase("keyed");
      fields->erase("duty");
    }
    EXPECT_EQ(from_log, live);
    retries += station.run.retries;
  }
  EXPECT_GT(retries, 0);  // so that the figures say something
}

}  // namespace
}  // namespace station
