// The command line's parse on words built from arbitrary data (separated by NUL
// bytes): it never throws, an error is one "linkchk: " message with status 2,
// and a command line it accepts keeps every value inside its rules; a line read
// without CLI11 means what CLI11 reads in it. One parser of each kind takes every
// input (declaring the options is most of a parse's cost); its unit test checks
// that each parse is as if by a new one.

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
  if (size > 0) words.push_back(word);
  return words;
}

void CheckAccepted(const app::CommandLine& cl) {
  if (cl.help || cl.version || cl.list_ports) return;
  Check(sim::IsValidName(cl.channel), "a valid channel name");
  Check(!cl.station || sim::IsValidName(*cl.station), "a valid station name");
  Check(cl.loss_percent >= 0 && cl.loss_percent <= 100, "loss from 0 to 100");
  Check(cl.bit_error_rate >= 0 && cl.bit_error_rate <= 1, "bit errors from 0 to 1");
  Check(!cl.device || !cl.device->empty(), "a device path is not empty");
  Check(!cl.log_file || !cl.log_file->empty(), "a log path is not empty");
  Check(!(cl.sim && cl.device), "--device is not for the simulator");
  Check(!(cl.monitor && !cl.command_tail.empty()), "the monitor takes no port switch");
  Check(cl.sim || (!cl.station && !cl.peer && !cl.seed), "simulator options need --sim");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static app::CommandLineParser parser;
  static app::CommandLineParser declared(app::CommandLineParser::Reading::kDeclared);
  const std::vector<std::string> words = Words(data, size);
  const auto parsed = parser.Parse(words);
  // A line the parser did not read plainly went to CLI11 already.
  if (parser.read_plainly()) {
    Check(parsed == declared.Parse(words), "the same with CLI11 reading every word");
  }

  if (const auto* error = std::get_if<app::CommandLineError>(&parsed)) {
    Check(error->exit_status == 2, "status 2 for a bad command line");
    Check(error->message.starts_with("linkchk: "), "message starts with linkchk:");
    Check(error->message.ends_with("\n"), "message ends with a newline");
    return 0;
  }
  CheckAccepted(std::get<app::CommandLine>(parsed));
  return 0;
}
