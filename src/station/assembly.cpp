#include "station/assembly.h"

#include <memory>

#include "platform/errors.h"
#include "radio/radio.h"
#include "station/record_watch.h"
#include "stats/log_format.h"

namespace station {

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

void NoticeWhenTheLogStops(control::Station& station, const LogOptions& log) {
  if (auto problem = log.problem) {
    NoticeOnce(station, [problem]() -> std::optional<std::string> {
      if (const auto what = problem()) return "*** Log stopped: " + *what + " ***";
      return std::nullopt;
    });
  }
  if (auto dropping = log.dropping) {
    NoticeOnce(station, [dropping]() -> std::optional<std::string> {
      if (dropping()) return "*** Log: lines dropped, its reader is not reading ***";
      return std::nullopt;
    });
  }
}

}  // namespace

platform::Services Assembly::Build(const Description& description) {
  const Devices& given = description.devices;
  platform::Keyboard& keyboard = given.keyboard ? *given.keyboard : headless_.keyboard;
  if (description.test) typist_.emplace(keyboard, given.clock, *description.test);
  platform::TickClock& clock = typist_ ? typist_->clock() : given.clock;
  platform::Keyboard& keys = typist_ ? typist_->keyboard() : keyboard;
  if (description.log.sink != nullptr) logged_.emplace(given.port, clock, *description.log.sink);
  platform::SerialPort& port = logged_ ? static_cast<platform::SerialPort&>(*logged_) : given.port;
  return {clock,
          keys,
          port,
          given.presenter ? *given.presenter : headless_.presenter,
          given.sound ? *given.sound : headless_.sound,
          given.stop ? *given.stop : headless_.stop,
          given.presence ? *given.presence : headless_.presence};
}

Assembly::Assembly(Description description)
    : services_(Build(description)), station_(services_, std::move(description.config)) {
  if (typist_) typist_->Watch(station_);
  std::function<void(const stats::LogRecord&)> to_log;
  if (logged_) {
    auto* log = &*logged_;
    // Each line at the moment its figure was taken, so that the log read back
    // gives the run's own times: the start line at the run's start.
    to_log = [log, start = description.log.start](const stats::LogRecord& record) {
      if (record.kind == stats::RecordKind::kStart) {
        log->EventAt(record.time, start);
      } else if (auto text = stats::FormatRecordText(record)) {
        log->EventAt(record.time, *text);
      }
    };
  }
  // With a log, keyed time is counted from the log's own moments: the run's
  // figures and its log's then agree to the millisecond, on any clock.
  WatchStation(station_, recorder_, std::move(to_log), !logged_);
  if (logged_) {
    logged_->OnKeyed([this](platform::TimePoint key_up, platform::TimePoint key_down) {
      RecordKeyed(recorder_, key_up, key_down);
    });
  }
  NoticeWhenTheLogStops(station_, description.log);
  if (description.answer) answering_.emplace(*description.answer).Attach(station_);
}

void Assembly::Finished(const std::string& end_text) {
  EndRun(station_, recorder_);
  LogEnd(nullptr, end_text);
}

void Assembly::Failed(const std::string& error, const std::string& end_text) {
  EndRun(station_, recorder_);
  LogEnd(&error, end_text);
}

void Assembly::LogEnd(const std::string* error, const std::string& end_text) {
  if (!logged_) return;
  try {
    // At the moment the figures ended, so that the log read back gives the
    // run's own length.
    const stats::TimePoint end = recorder_.stats().end;
    if (error != nullptr) logged_->EventAt(end, "error " + *error);
    logged_->StatsAt(end, stats::FormatStatsLine(recorder_.stats()));
    logged_->EventAt(end, end_text.empty() ? stats::FormatEndText("", std::nullopt) : end_text);
  } catch (const platform::PlatformError&) {
    // The log itself failed: the error that ends the program says more.
  }
}

}  // namespace station
