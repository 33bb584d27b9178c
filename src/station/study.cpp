#include "station/study.h"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/logged_port.h"
#include "platform/random.h"
#include "station/study_channel.h"
#include "station/virtual_world.h"
#include "stats/log_format.h"

namespace station {

namespace {

using namespace std::chrono_literals;

// Simulated time between looks at the stations (and the progress bar): a
// point ends within this of its last message done.
constexpr Duration kStep = 1s;

// A station's lines into the study's log, after its tag.
class TaggedSink : public platform::LineSink {
 public:
  TaggedSink(platform::LineSink& log, const std::string& name)
      : log_(log), tag_("@" + name + " ") {}
  void WriteLine(std::string_view line) override {
    line_.assign(tag_);
    line_ += line;
    log_.WriteLine(line_);
  }

 private:
  platform::LineSink& log_;
  const std::string tag_;
  std::string line_;
};

// Exponential gaps of mean `mean_seconds`, whole milliseconds: the same
// draws give the same times wherever the logarithm's last bit differs.
std::function<Duration()> ExponentialGaps(double mean_seconds, std::uint64_t seed,
                                          const std::string& name) {
  return [random = platform::Random(seed, "gap " + name), mean_seconds]() mutable {
    const double u = (static_cast<double>(random.Next() >> 11) + 0.5) * 0x1.0p-53;
    const double ms = std::round(-std::log(u) * mean_seconds * 1000.0);
    return Duration{std::chrono::milliseconds(static_cast<std::int64_t>(ms))};
  };
}

}  // namespace

std::uint64_t StudyPointSeed(std::uint64_t study_seed, int index) {
  return platform::Random(study_seed, "study point " + std::to_string(index)).Next();
}

std::string StudyStationName(const std::string& prefix, int number, int count) {
  const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return prefix + "S" + digits;
}

stats::StudyPoint RunStudyPoint(const StudyPointRun& run) {
  const stats::StudySetting& setting = run.setting;
  stats::StudyPoint point;
  point.setting = setting;
  std::vector<std::unique_ptr<TaggedSink>> sinks;
  ChannelWatch channel;

  VirtualWorld world(setting.seed);
  world.KeepAirLog(1);
  world.OnTransmission([&channel](const sim::Transmission& t) { channel.Add(t); });
  std::vector<VirtualStation*> stations;
  for (int i = 1; i <= setting.stations; ++i) {
    StationOptions options;
    options.name = StudyStationName(run.name_prefix, i, setting.stations);
    options.impairments = {setting.loss_percent, setting.bit_error_rate};
    if (!setting.beacon) {
      TestRunOptions test;
      test.count = setting.messages;
      test.length = setting.length;
      test.draw_gap = ExponentialGaps(setting.gap_seconds, setting.seed, options.name);
      test.escape_at_end = false;  // it stays on the air, acknowledging the others
      test.wait_for_quiet = false;
      options.test = test;
    }
    if (run.log != nullptr) {
      sinks.push_back(std::make_unique<TaggedSink>(*run.log, options.name));
      options.log_sink = sinks.back().get();
      stats::RunConditions conditions;
      conditions.station = options.name;
      conditions.mode = "filtered";
      conditions.loss = setting.loss_percent;
      conditions.bit_errors = setting.bit_error_rate;
      conditions.seed = setting.seed;
      if (!setting.beacon) {
        conditions.test = setting.messages;
        conditions.test_length = setting.length;
        conditions.gap = setting.gap_seconds;
      }
      conditions.device = "virtual KM-450, station " + options.name;
      options.log_start = stats::FormatStartText(conditions);
    }
    stations.push_back(&world.AddStation(std::move(options)));
  }
  if (setting.stations == 1) {
    StationOptions peer;
    peer.name = run.name_prefix + "PEER";
    peer.impairments = {setting.loss_percent, setting.bit_error_rate};
    world.AddStation(std::move(peer));
  }
  if (setting.beacon) {
    // Each turns Beacon mode on at a moment of its own within the first beacon
    // period: operators do not press F3 together.
    for (VirtualStation* station : stations) {
      platform::Random when(setting.seed, "beacon " + station->name());
      world.PressKey(*station, kF3, TimePoint{1s} + std::chrono::milliseconds(when.Below(1977)));
    }
  }

  const TimePoint limit{std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(setting.duration_seconds))};
  const auto all_done = [&stations] {
    for (VirtualStation* station : stations) {
      const TestTypist* typist = station->assembly().typist();
      if (typist == nullptr || !typist->finished()) return false;
    }
    return true;
  };
  while (world.Now() < limit) {
    world.RunUntil(std::min(limit, world.Now() + kStep));
    if (run.progress) run.progress(world.Now() - TimePoint{});
    if (all_done()) break;
  }
  point.simulated = world.Now() - TimePoint{};
  // Unwound first, so that each log's last lines are its figures and its end.
  world.Stop();
  for (VirtualStation* station : stations) {
    station->assembly().Finished();
    point.stations.push_back({station->name(), station->assembly().figures()});
  }
  point.channel = channel.Figures();
  for (VirtualStation* station : stations) {
    point.channel.dropped_events += station->modem().DroppedEvents();
  }
  return point;
}

}  // namespace station
