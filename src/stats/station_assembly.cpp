#include "stats/station_assembly.h"

#include <memory>

#include "platform/errors.h"
#include "radio/radio.h"
#include "stats/log_format.h"
#include "stats/station_stats.h"

namespace stats {

namespace {

// Tells the operator, once, that the log stopped: the log is written as the
// station works, so after any event of the station it looks, and posts the
// notice for the main loop's next pass.
void NoticeWhenTheLogStops(control::Station& station,
                           std::function<std::optional<std::string>()> problem) {
  if (!problem) return;
  auto told = std::make_shared<bool>(false);
  station.Listen([&station, problem = std::move(problem), told](const control::StationEvent&) {
    if (*told) return;
    if (const auto what = problem()) {
      *told = true;
      station.Post([text = "*** Log stopped: " + *what + " ***"](control::Station& s) {
        radio::ShowNotice(s, text);
      });
    }
  });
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
    station_.Listen([log](const control::StationEvent& event) {
      if (const auto text = LogEventText(event)) log->Event(*text);
    });
    log->Event(options.log_start);
    to_log = [log](const Event& event) {
      if (auto text = FormatEventText(event)) log->Event(*text);
    };
  }
  WatchStation(station_, recorder_, std::move(to_log));
  NoticeWhenTheLogStops(station_, std::move(options.log_problem));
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
    if (error != nullptr) logged_->Event("error " + *error);
    logged_->Stats(FormatStatsLine(recorder_.stats()));
    logged_->Event(end_text.empty() ? FormatEndText("", std::nullopt) : end_text);
  } catch (const platform::PlatformError&) {
    // The log itself failed: the error that ends the program says more.
  }
}

}  // namespace stats
