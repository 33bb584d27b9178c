#pragma once
// What `linkchk study [OPTIONS]` asks for, read from its words by the command
// line (app/command_line.h). Any one of --stations, --loss and --gap may take a
// list (2,5,10): that is the sweep.

#include <cstdint>
#include <optional>
#include <string>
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

}  // namespace app
