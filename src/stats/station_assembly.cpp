#include "stats/station_assembly.h"

#include <memory>

#include "platform/errors.h"
#include "radio/radio.h"
#include "stats/log_format.h"
#include "stats/station_stats.h"

namespace stats {

namespace {

// Tells the operator once what `notice` finds (the log stopped, it dropped
// lines): the log is written as the station works, so after any event of the
// station it looks, and posts the notice for the main loop's next pass.
void NoticeOnce(control::Station& station, std::function<std::optional<std::string>()> notice) {
  auto told = std::make_shared<bool>(false);
  station.Listen([&station, notice = std::move(notice), told](const control::StationEvent&) {
    if (*told) return;
    if (auto text = notice()) {
      *told = true;
      station.Post([text = std::move(*text)](control::Station& s) { radio::ShowNotice(s, text); });
    }
  });
}

void NoticeWhenTheLogStops(control::Station& station, const AssemblyOptions& options) {
  if (auto problem = options.log_problem) {
    NoticeOnce(station, [problem]() -> std::optional<std::string> {
      if (const auto what = problem()) return "*** Log stopped: " + *what + " ***";
      return std::nullopt;
    });
  }
  if (auto dropping = options.log_dropping) {
    NoticeOnce(station, [dropping]() -> std::optional<std::string> {
      if (dropping()) return "*** Log: lines dropped, its reader is not reading ***";
      return std::nullopt;
    });
  }
}

}  // namespace

platform::Services StationAssembly::Wrap(const platform::Services& world,
                                         std::optional<TestTypist>& typist,
                                         std::optional<platform::LoggedPort>& logged,
                                         const AssemblyOptions& options) {
  if (options.test) typist.emplace(world.keyboard, world.clock, *options.test);
  platform::TickClock& clock = typist ? typist->clock() : world.clock;
  platform::Keyboard& keys = typist ? typist->keyboard() : world.keyboard;
  if (options.log_sink != nullptr) logged.emplace(world.port, clock, *options.log_sink);
  platform::SerialPort& port = logged ? static_cast<platform::SerialPort&>(*logged) : world.port;
  return {clock, keys, port, world.presenter, world.sound, world.stop, world.presence};
}

StationAssembly::StationAssembly(const platform::Services& world, AssemblyOptions options)
    : services_(Wrap(world, typist_, logged_, options)),
      station_(services_, std::move(options.config)) {
  if (typist_) typist_->Watch(station_);
  std::function<void(const Event&)> to_log;
  if (logged_) {
    auto* log = &*logged_;
    // Each line at the moment its figure was taken, so that the log read back
    // gives the run's own times: the start line at the run's start.
    to_log = [log, start = options.log_start](const Event& event) {
      if (event.kind == EventKind::kStart) {
        log->EventAt(event.time, start);
      } else if (auto text = FormatEventText(event)) {
        log->EventAt(event.time, *text);
      }
    };
  }
  // With a log, keyed time is counted from the log's own moments: the run's
  // figures and its log's then agree to the millisecond, on any clock.
  WatchStation(station_, recorder_, std::move(to_log), !logged_);
  if (logged_) {
    logged_->OnKeyed(
        [this](TimePoint key_up, TimePoint key_down) { RecordKeyed(recorder_, key_up, key_down); });
  }
  NoticeWhenTheLogStops(station_, options);
}

void StationAssembly::Finished(const std::string& end_text) {
  EndRun(station_, recorder_);
  LogEnd(nullptr, end_text);
}

void StationAssembly::Failed(const std::string& error, const std::string& end_text) {
  EndRun(station_, recorder_);
  LogEnd(&error, end_text);
}

void StationAssembly::LogEnd(const std::string* error, const std::string& end_text) {
  if (!logged_) return;
  try {
    // At the moment the figures ended, so that the log read back gives the
    // run's own length.
    const TimePoint end = recorder_.stats().end;
    if (error != nullptr) logged_->EventAt(end, "error " + *error);
    logged_->StatsAt(end, FormatStatsLine(recorder_.stats()));
    logged_->EventAt(end, end_text.empty() ? FormatEndText("", std::nullopt) : end_text);
  } catch (const platform::PlatformError&) {
    // The log itself failed: the error that ends the program says more.
  }
}

}  // namespace stats
