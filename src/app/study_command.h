#pragma once
// `linkchk study [OPTIONS]`: the words after "study", read into a request.
// Pure, like the rest of the command line. Any one of --stations, --loss and
// --gap may take a list (2,5,10): that is the sweep.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

struct StudyRequest {
  std::vector<int> stations{2};
  std::vector<double> loss_percent{0};
  std::vector<double> gap_seconds{30};
  int messages = 20;
  int length = 40;
  bool beacon = false;
  double bit_error_rate = 0;
  std::uint64_t seed = 1;
  double duration_seconds = 3600;
  std::optional<std::string> json;  // --json FILE
  std::optional<std::string> html;  // -o FILE.html
  std::optional<std::string> log;   // --log FILE
  int jobs = 0;                     // sweep points at once; 0: one a processor
  bool help = false;                // study --help: StudyHelpText()
  bool operator==(const StudyRequest&) const = default;
};

// The request, or what is wrong with the words (one line, without "linkchk: ").
std::variant<StudyRequest, std::string> ParseStudy(const std::vector<std::string>& words);

// The help of the subcommand, each line ended by "\n".
std::string StudyHelpText();

// The subcommand's options as its bash completion needs them.
struct StudyOptionName {
  std::string_view name;
  bool takes_value = false;
  bool file = false;  // the value names a file
};
std::vector<StudyOptionName> StudyOptionNames();

}  // namespace app
