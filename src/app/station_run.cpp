/*
 * Carries a parsed command line through a station's run to an exit status. Main parses and hands
 * over to the platform's run function, which deals with requests that need no port, builds the
 * world and calls RunStation. There the conditions are fixed first, because the log's start and
 * the JSON document both use them, and the main loop then runs until an exception ends it. Finish
 * turns the figures into a RunOutcome, which FinishRun prints once the terminal has been given
 * back.
 */
#include "app/station_run.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <variant>

#include "app/study_run.h"
#include "control/control.h"
#include "platform/errors.h"
#include "report/report.h"
#include "station/progress.h"
#include "station/test_typist.h"
#include "stats/log_format.h"
#include "stats/run_json.h"
#include "stats/verdict.h"

namespace app {

// Apart from an explicit no_screen, only a test or an answering station goes without a screen, and
// then as soon as either input or output is redirected. An ordinary run keeps its screen even when
// output goes to a file.
bool RunsWithoutScreen(const CommandLine& cl, bool input_is_terminal, bool output_is_terminal) {
  if (cl.no_screen) return true;
  return (cl.test_count || cl.answer) && !(input_is_terminal && output_is_terminal);
}

stats::RunConditions ConditionsOf(const CommandLine& cl, int port_number,
                                  const StationWorld& world) {
  stats::RunConditions c;
  c.version = std::string(ProgramVersion());
  c.date = world.local_time;
  c.port = port_number;
  c.device = world.devices.port.Describe();
  c.station = world.station;
  c.mode = "filtered";  // every run starts in Filtered mode
  if (cl.answer) c.answer = cl.answer == station::PeerKind::kEcho ? "echo" : "ack";
  // The channel's settings are recorded only for a simulated run; with a real port these fields
  // keep their defaults.
  if (cl.sim) {
    if (cl.peer) c.peer = cl.peer == station::PeerKind::kEcho ? "echo" : "ack";
    c.loss = cl.loss_percent;
    c.bit_errors = cl.bit_error_rate;
    c.seed = world.seed;  // from the clock too: the run can be made again
  }
  if (cl.test_count) {
    c.test = *cl.test_count;
    c.test_length = cl.test_length;
    c.gap = cl.test_gap_seconds;
    c.pass = cl.pass_percent;
  }
  c.site = cl.site.value_or("");
  c.note = cl.note.value_or("");
  return c;
}

namespace {

// Values line up after 26 characters: "Verdict" has 7 and gets 19 blanks. A label of 26 or more
// still gets one blank, so the two never run together.
std::string Row(const std::string& label, const std::string& value) {
  return label + std::string(label.size() < 26 ? 26 - label.size() : 1, ' ') + value + "\n";
}

// The run has ended, by ProgramEnd or by a failure (`error`): the log's last
// lines, the figures, the verdict and the exit status, the JSON document.
RunOutcome Finish(const CommandLine& cl, station::Assembly& assembly,
                  const stats::RunConditions& conditions, const StationWorld& world,
                  const std::string* error) {
  const auto* typist = assembly.typist();
  const bool interrupted = typist != nullptr && !typist->finished();
  // The figures are judged twice. The end text needs the counts of an interrupted test before the
  // assembly is told of the end; the second verdict reads the figures as they stand after that
  // call, and it decides the exit status.
  const stats::Verdict before_end =
      stats::Judge(assembly.figures(), cl.test_count, cl.pass_percent, interrupted);
  const std::string end_date = world.local_time_now ? world.local_time_now() : std::string();
  std::optional<std::pair<int, int>> cut;
  if (interrupted) cut = std::pair{before_end.done, before_end.expected};
  const std::string end_text = stats::FormatEndText(end_date, cut);
  if (error != nullptr) {
    assembly.Failed(*error, end_text);
  } else {
    assembly.Finished(end_text);
  }
  const auto& figures = assembly.figures();
  const stats::Verdict verdict = stats::Judge(figures, cl.test_count, cl.pass_percent, interrupted);

  RunOutcome outcome;
  outcome.status = verdict.ExitStatus();
  if (cl.summary) outcome.summary = figures;
  if (cl.test_count) {
    outcome.verdict_rows = Row("Verdict", verdict.Line());
    // No value here means there is no pass or fail to state, and the row is left out. Reading
    // verdict.pass inside relies on it being set whenever passed() has a value.
    if (const auto passed = verdict.passed()) {
      outcome.verdict_rows +=
          Row("Pass at " + stats::FormatPercent(*verdict.pass) + " %", *passed ? "PASS" : "FAIL");
    }
    if (interrupted) outcome.verdict_rows += Row("Test", verdict.InterruptedText());
  }
  // Asked only after the assembly has been told of the end, so that a problem with the log's last
  // lines is reported too.
  if (world.log.problem) outcome.log_problem = world.log.problem();
  if (error != nullptr) outcome.failure = *error;
  if (world.json != nullptr) {
    stats::LineFields start{{"log", std::to_string(stats::kLogVersion)}};
    for (const auto& [key, value] : stats::Fields(conditions)) start[key] = value;
    stats::LineFields end;
    if (!end_date.empty()) end["date"] = end_date;
    // A test stopped after 3 of 10 messages is written as "3/10".
    if (cut) end["interrupted"] = std::to_string(cut->first) + "/" + std::to_string(cut->second);
    try {
      world.json->Commit(stats::RunJson(start, end, figures, verdict).dump(2) + "\n");
    } catch (const platform::PlatformError& e) {
      outcome.json_problem = e.what();
      // A document that could not be written overrides even a passed verdict, so a script does not
      // take the run for a success. The figures in the outcome are still returned and can be
      // shown.
      outcome.status = kExitPortProblem;
    }
  }
  return outcome;
}

// The station the command line asks for, in the world the main has made.
station::Description DescriptionOf(const CommandLine& cl, const StationWorld& world,
                                   const stats::RunConditions& conditions) {
  control::StationConfig config;
  config.command_tail = cl.command_tail;
  config.ignore_dsr = cl.ignore_dsr;
  // The local modem takes the seed itself and the simulated peer seed + 1, so this offset gives
  // the station a third value: 7 leads to 7, 8 and 9. One recorded seed thus restores all three.
  config.random_seed = world.seed + 2;
  if (!world.com1_device.empty()) config.com1_device = world.com1_device;
  station::Description description(world.devices, std::move(config));
  if (cl.test_count) {
    description.test =
        station::TestRunOptions{.count = *cl.test_count,
                                .length = cl.test_length,
                                .gap = std::chrono::duration_cast<platform::Duration>(
                                    std::chrono::duration<double>(cl.test_gap_seconds))};
  }
  description.answer = cl.answer;
  description.log = world.log;
  // Set after the copy of world.log, which would otherwise overwrite it.
  description.log.start = stats::FormatStartText(conditions);
  return description;
}

}  // namespace

// The progress writer is declared after the assembly whose station and figures it refers to, so it
// is destroyed first. ProgramEnd is the ordinary way out of the main loop, not an error.
RunOutcome RunStation(const CommandLine& cl, int port_number, StationWorld& world) {
  const stats::RunConditions conditions = ConditionsOf(cl, port_number, world);
  station::Assembly assembly(DescriptionOf(cl, world, conditions));
  control::Station& station = assembly.station();
  std::optional<station::ProgressWriter> progress;
  if (world.progress != nullptr) {
    progress.emplace(*world.progress,
                     world.progress_bar ? station::ProgressWriter::Style::kBar
                                        : station::ProgressWriter::Style::kLines,
                     cl.test_count.value_or(0));
    // Attached before Startup, so that events raised during startup already find the listener.
    progress->Attach(station, assembly.figures());
  }
  try {
    // Both startup errors were ruled out before the terminal was taken over.
    if (control::Startup(station) != control::StartupOutcome::kRunning) {
      RunOutcome outcome;
      outcome.status = kExitUsage;
      return outcome;
    }
    control::MainLoopEntry(station);
  } catch (const control::ProgramEnd&) {
    if (progress) progress->Finish();
    return Finish(cl, assembly, conditions, world, nullptr);
  } catch (const platform::PlatformError& e) {
    // Closes the bar's line before any error message is printed, and does so while the station is
    // still there to be read.
    if (progress) progress->Finish();
    const std::string error = e.what();
    // A test the device's loss cut short still has its figures to tell.
    if (cl.test_count) return Finish(cl, assembly, conditions, world, &error);
    // Without a test, the log gets the failure and its end text here, and the exception goes on to
    // Main for the message and the status. FinishRun is bypassed, so no summary appears, and no
    // JSON is committed.
    assembly.Failed(error, stats::FormatEndText(world.local_time_now ? world.local_time_now() : "",
                                                std::nullopt));
    throw;
  }
}

int Main(int argc, char** argv, const std::function<int(const CommandLine&)>& run,
         const std::function<void()>& restore) {
  const auto parsed = ParseCommandLine(argc, argv);
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    std::cerr << error->message << std::flush;
    return error->exit_status;
  }
  try {
    return run(std::get<CommandLine>(parsed));
  } catch (const std::exception& e) {
    // Must come before the message, which would otherwise go to a terminal still set up for the
    // station's screen. The function may be empty when the platform has nothing to restore.
    if (restore) restore();
    std::cerr << "linkchk: " << e.what() << "\n";
    return kExitPortProblem;
  }
}

// The first match wins, so help given together with a report prints only the help. An empty result
// tells the caller to go on and open a port.
std::optional<int> RunWithoutPort(const CommandLine& cl) {
  if (cl.help) {
    std::cout << HelpText() << std::flush;
    return kExitOk;
  }
  if (cl.version) {
    std::cout << VersionText() << std::flush;
    return kExitOk;
  }
  if (cl.report) return RunReport(*cl.report);
  if (cl.study) return RunStudy(*cl.study);
  return std::nullopt;
}

int ShowUsage(const CommandLine& cl) {
  std::cout << control::UsageText() << std::flush;
  std::cerr << UsageHint(cl.command_tail) << std::flush;
  return kExitUsage;
}

int ShowPortNotFound(int port_number, const std::string& hint) {
  std::cout << control::PortNotFoundText(port_number) << std::flush;
  std::cerr << hint;
  return kExitPortProblem;
}

// The same arguments must give the same name, because the caller may ask once to join the channel
// and again to label the run. Port 2 in process 4711 becomes "COM2@4711"; the process id keeps
// default names of concurrent runs apart.
sim::SimStationOptions SimStationOf(const CommandLine& cl, int port_number, const std::string& pid,
                                    std::uint64_t seed) {
  sim::Impairments impairments;
  impairments.loss_percent = cl.loss_percent;
  impairments.bit_error_rate = cl.bit_error_rate;
  return {.channel = cl.channel,
          .station = cl.station ? *cl.station : "COM" + std::to_string(port_number) + "@" + pid,
          .impairments = impairments,
          .seed = seed};
}

// The impairments stay at their defaults: the loss and bit errors asked for are given to the local
// station's modem, not to the peer's as well.
station::PeerOptions PeerOf(const CommandLine& cl, const std::string& pid, std::uint64_t seed) {
  return {.channel = cl.channel,
          .station = "PEER@" + pid,
          .kind = cl.peer.value_or(station::PeerKind::kAck),
          .impairments = {},
          .seed = seed + 1};
}

int FinishRun(const RunOutcome& outcome) {
  // The terminal is itself again: the figures go to standard output.
  if (outcome.summary) std::cout << stats::FormatSummary(*outcome.summary) << outcome.verdict_rows;
  // Flushed before the notices go to standard error, so that the figures come first when both
  // streams share a terminal. The notices below do not change the status, which was settled when
  // the run ended.
  std::cout << std::flush;
  if (outcome.failure) std::cerr << "linkchk: " << *outcome.failure << "\n";
  if (outcome.json_problem) std::cerr << "linkchk: " << *outcome.json_problem << "\n";
  if (outcome.log_problem) {
    std::cerr << "linkchk: " << *outcome.log_problem
              << "; the log stopped there, the radio test went on\n";
  }
  if (!outcome.peer_failure.empty()) {
    std::cerr << "linkchk: the simulated peer stopped: " << outcome.peer_failure
              << "; what it should have answered went unanswered\n";
  }
  if (outcome.log_dropped > 0) {
    std::cerr << "linkchk: log: " << outcome.log_dropped
              << " lines dropped, the reader was not reading\n";
  }
  return outcome.status;
}

}  // namespace app
