#pragma once
// One assembly of a station: the world it runs in, the unattended test that
// types at it, the traffic log, the statistics and the log's notice, wired in
// the one order that works (the typist's keyboard and clock under the station,
// the log around the port, on the station's clock; the log's lines before the
// figures' lines of the same moment). Every way of running a station builds it
// here: the two mains (through app::RunStation), the simulator's peer, the
// virtual world and so the tests. Listeners of the caller's own (the echo
// habit, a test's) are added to station() afterwards.

#include <optional>
#include <string>

#include "control/station.h"
#include "platform/logged_port.h"
#include "platform/services.h"
#include "stats/run_stats.h"
#include "stats/test_typist.h"

namespace stats {

struct AssemblyOptions {
  AssemblyOptions() = default;
  explicit AssemblyOptions(control::StationConfig station_config)
      : config(std::move(station_config)) {}

  control::StationConfig config;
  // An unattended test run types at the station.
  std::optional<TestRunOptions> test;
  // The traffic log goes here, starting with `log_start` (FormatStartText);
  // `log_problem` tells why the log stopped, once it has, for a notice on the screen.
  platform::LineSink* log_sink = nullptr;
  std::string log_start;
  std::function<std::optional<std::string>()> log_problem;
};

class StationAssembly {
 public:
  // `world` is what whoever runs the station has made; it must outlive this.
  StationAssembly(const platform::Services& world, AssemblyOptions options);
  StationAssembly(const StationAssembly&) = delete;
  StationAssembly& operator=(const StationAssembly&) = delete;

  control::Station& station() { return station_; }
  const control::Station& station() const { return station_; }
  const RunStats& figures() const { return recorder_.stats(); }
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
  static platform::Services Wrap(const platform::Services& world, std::optional<TestTypist>& typist,
                                 std::optional<platform::LoggedPort>& logged,
                                 const AssemblyOptions& options);
  void LogEnd(const std::string* error, const std::string& end_text);

  std::optional<TestTypist> typist_;
  std::optional<platform::LoggedPort> logged_;
  platform::Services services_;
  control::Station station_;
  Recorder recorder_;
};

}  // namespace stats
