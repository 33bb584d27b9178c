// The command line's parse on words built from arbitrary data (separated by NUL
// bytes), the terminal's, the report's and the study's: it never throws, an
// error is one "linkchk: " message with status 2, and a command line it accepts
// keeps every value inside its rules.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "fuzz_support.h"
#include "sim/names.h"

namespace {

using fuzz::Check;

// A NUL ends a word and the end of the data ends the last one, so empty words reach the parser
// too: the bytes a, NUL, NUL, b give "a", "" and "b".
std::vector<std::string> Words(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  // Data ending in NUL yields a final empty word, while empty data yields no words at all, which
  // is the bare command line.
  if (size > 0) words.push_back(word);
  return words;
}

// A request for help returns at once, so its other fields are held to no rule.
void CheckStudy(const app::StudyRequest& study) {
  if (study.help) return;
  // Both bounds are inclusive, and an empty list fails, so each of the three lists must hold at
  // least one value.
  const auto within = [](const auto& values, double low, double high) {
    for (const auto value : values) {
      if (value < low || value > high) return false;
    }
    return !values.empty();
  };
  Check(within(study.stations, 1, 100), "stations from 1 to 100");
  Check(within(study.loss_percent, 0, 100), "study loss from 0 to 100");
  Check(within(study.gap_seconds, 0, 3600), "gaps from 0 to 3600 s");
  // Counts the lists with more than one value: sizes 3, 1, 1 give 1 and pass, sizes 3, 2, 1 give 2
  // and fail.
  int lists = 0;
  for (const std::size_t size :
       {study.stations.size(), study.loss_percent.size(), study.gap_seconds.size()}) {
    lists += size > 1 ? 1 : 0;
  }
  Check(lists <= 1, "a sweep varies one value");
  Check(study.messages >= 1 && study.messages <= 9999, "messages from 1 to 9999");
  Check(study.length >= 1 && study.length <= 127, "a length from 1 to 127");
  Check(study.jobs >= 0 && study.jobs <= 64, "jobs from 1 to 64");
  Check(!study.json || !study.json->empty(), "a study's file name is not empty");
}

// The order matters: a report or a study is judged by its own rules and returns, then help,
// version and the port list return unchecked, so the rules from the channel name on apply only to
// what is left.
void CheckAccepted(const app::CommandLine& cl) {
  if (cl.report) {
    Check(cl.report->help || !cl.report->log.empty(), "a report has its log");
    Check(!cl.report->output || !cl.report->output->empty(), "a page's name is not empty");
    return;
  }
  if (cl.study) return CheckStudy(*cl.study);
  if (cl.help || cl.version || cl.list_ports) return;
  Check(sim::IsValidName(cl.channel), "a valid channel name");
  Check(!cl.station || sim::IsValidName(*cl.station), "a valid station name");
  Check(cl.loss_percent >= 0 && cl.loss_percent <= 100, "loss from 0 to 100");
  Check(cl.bit_error_rate >= 0 && cl.bit_error_rate <= 1, "bit errors from 0 to 1");
  // An optional value may be absent; only one that is present must not be empty.
  Check(!cl.device || !cl.device->empty(), "a device path is not empty");
  Check(!cl.log_file || !cl.log_file->empty(), "a log path is not empty");
  Check(!(cl.sim && cl.device), "--device is not for the simulator");
  Check(!(cl.monitor && !cl.command_tail.empty()), "the monitor takes no port switch");
  Check(cl.sim || (!cl.station && !cl.peer && !cl.seed), "simulator options need --sim");
  Check(!(cl.answer && cl.test_count), "a station answers or tests");
}

}  // namespace

// No exception is caught here, so one thrown by the parse escapes to the fuzzer and ends the run
// as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = Words(data, size);
  const auto parsed = app::ParseCommandLine(words);
  if (const auto* error = std::get_if<app::CommandLineError>(&parsed)) {
    Check(error->exit_status == 2, "status 2 for a bad command line");
    Check(error->message.starts_with("linkchk: "), "message starts with linkchk:");
    Check(error->message.ends_with(")\n"), "message ends with its help and a newline");
    return 0;
  }
  CheckAccepted(std::get<app::CommandLine>(parsed));
  return 0;
}
