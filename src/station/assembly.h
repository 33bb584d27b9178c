#pragma once
// One station and the world it runs in, built from a description: the devices
// whoever runs it has (a piece left out is that of a station nobody looks at
// or types at), the unattended test that types at it, the traffic log, the
// statistics, the log's notice and the habit of answering, wired in the one
// order that works (the typist's keyboard and clock under the station, the log
// around the port, on the station's clock; the log's lines before the figures'
// lines of the same moment). Every way of running a station builds it here:
// the two mains (through app::RunStation), the simulator's peer, the virtual
// world and so the studies, the tests' rig and the benchmarks. Listeners of
// the caller's own (a test's, the progress on standard error) are added to
// station() afterwards.

#include <functional>
#include <optional>
#include <string>

#include "control/station.h"
#include "platform/logged_port.h"
#include "platform/services.h"
#include "station/answer.h"
#include "station/headless.h"
#include "station/peer_kind.h"
#include "station/test_typist.h"
#include "stats/run_stats.h"

namespace station {

// The devices as whoever runs the station has made them: the real ones (only
// app/ knows them), a simulated modem and its clock, a test's fakes.
struct Devices {
  Devices(platform::TickClock& station_clock, platform::SerialPort& station_port)
      : clock(station_clock), port(station_port) {}

  platform::TickClock& clock;
  platform::SerialPort& port;                  // the device or the simulated modem
  platform::Keyboard* keyboard = nullptr;      // none: nobody types
  platform::Presenter* presenter = nullptr;    // none: nothing is shown
  platform::Sound* sound = nullptr;            // none: nobody hears
  platform::StopSignal* stop = nullptr;        // none: only Escape ends it
  platform::PortPresence* presence = nullptr;  // none: a simulated modem on every port
};

// The traffic log goes to `sink`, starting with `start` (FormatStartText);
// `problem` tells why the log stopped, once it has, and `dropping` whether it
// has dropped lines, each for one notice on the screen. No log without a sink.
struct LogOptions {
  platform::LineSink* sink = nullptr;
  std::string start;
  std::function<std::optional<std::string>()> problem;
  std::function<bool()> dropping;
};

struct Description {
  Description(Devices station_devices, control::StationConfig station_config)
      : devices(station_devices), config(std::move(station_config)) {}

  Devices devices;
  // The seed of its retries' random waits too.
  control::StationConfig config;
  // An unattended test run types at the station.
  std::optional<TestRunOptions> test;
  // It answers the far end as a station nobody operates (--answer, the peer).
  std::optional<PeerKind> answer;
  LogOptions log;
};

class Assembly {
 public:
  // The devices must outlive this.
  explicit Assembly(Description description);
  Assembly(const Assembly&) = delete;
  Assembly& operator=(const Assembly&) = delete;

  control::Station& station() { return station_; }
  const control::Station& station() const { return station_; }
  const stats::RunStats& figures() const { return recorder_.stats(); }
  // The unattended test's typist, when one types.
  const TestTypist* typist() const { return typist_ ? &*typist_ : nullptr; }

  // The run ended as the program ends (Escape, a signal, the test's end):
  // the figures' end, the log's stats line and its last line, `end_text`
  // (FormatEndText) or a bare "end".
  void Finished(const std::string& end_text = {});
  // A platform error ended it: the figures' end, the log says which, gives
  // the figures so far and ends.
  void Failed(const std::string& error, const std::string& end_text = {});

 private:
  // What stands in for a device not given.
  struct Headless {
    NoKeys keyboard;
    NoScreen presenter;
    CountingSound sound;
    NoStop stop;
    AllPortsPresent presence;
  };

  platform::Services Build(const Description& description);
  void LogEnd(const std::string* error, const std::string& end_text);

  Headless headless_;
  std::optional<TestTypist> typist_;
  std::optional<platform::LoggedPort> logged_;
  platform::Services services_;
  control::Station station_;
  stats::Recorder recorder_;
  std::optional<Answering> answering_;
};

}  // namespace station
