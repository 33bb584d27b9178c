// The helps of the three commands, the version and the hint after the usage text.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace app {

namespace {

// Builds the help, version and hint texts as strings and prints nothing itself. Each of the three
// helps walks the table from Options() and picks its rows by the option's run, so a new table
// entry appears in its help without a change here; the usage, examples and exit statuses around
// the rows are fixed text. The terminal's and the report's rows share one layout helper, while the
// study lays out its own. The usage hint uses no table: it works from the words of the command
// tail alone. No state is kept between calls.
constexpr std::string_view kVersion = "0.1.0";

// "-h, --help" with ", " between, or "--sim".
std::string Names(const Option& option, std::string_view between) {
  std::string names(option.short_name);
  if (!names.empty() && !option.long_name.empty()) names += between;
  return names + std::string(option.long_name);
}

// An option's row of the help up to its text: the names and the value, then
// blanks to column 25, or two blanks after a longer name.
std::string HelpLead(const Option& option) {
  std::string names = Names(option, ", ");
  if (!option.value_name.empty()) names += " " + std::string(option.value_name);
  // "-h, --help" has 10 characters and gets 12 blanks: 2 + 10 + 12 = 24, so the text starts in
  // column 25. At 20 characters the two blanks still reach column 25; from 21 on the text moves
  // right.
  return "  " + names + std::string(names.size() < 20 ? 22 - names.size() : 2, ' ');
}
}  // namespace

std::string HelpText() {
  std::string text =
      "linkchk " + std::string(kVersion) +
      " - test terminal for the KM-450 serial radio modem\n"
      "\n"
      "Usage: linkchk [OPTIONS] /N      N = 1 to 4, also \"/ N\": the COM port\n"
      "       linkchk --monitor [--channel NAME]\n"
      "       linkchk --list-ports\n"
      "       linkchk report LOG [OPTIONS]   the page of a log's runs (report --help)\n"
      "       linkchk study [OPTIONS]   stations on simulated time (study --help)\n"
      "\n"
      "Options:\n";
  for (const Option& option : Options()) {
    if (option.run == OptionRun::kReport || option.run == OptionRun::kStudy) continue;
    // Not wrapped, unlike the report's rows: after a lead of 24 characters, a help of more than 55
    // runs past column 79.
    text += HelpLead(option) + std::string(option.help) + "\n";
  }
  // The exit statuses are prose, not built from the program's constants, so a changed status must
  // be changed here too.
  return text +
         "\n"
         "Examples:\n"
         "  linkchk --device /dev/ttyUSB0 /1     COM1 is a USB serial adapter\n"
         "  linkchk --sim --peer echo /1         try it without a radio\n"
         "  linkchk --sim --peer echo --loss 20 --test 50 --log run.log /1\n"
         "  linkchk report run.log               run.html: the figures, a timeline\n"
         "  linkchk --device /dev/ttyUSB0 --answer echo /1   leave the far site answering\n"
         "\n"
         "Exit status: 0 the run ended (Escape, a signal, the test's last message),\n"
         "every test message acknowledged (with --pass, at least that share); 1 the\n"
         "port, the channel or a file failed; 2 a bad command line; 3 a test message\n"
         "timed out (with --pass, fewer acknowledged); 4 the test was ended before its\n"
         "last message.\n"
         "\n"
         "The manual page linkchk(1) tells about the screen, the keys, the modes, the\n"
         "frames, the simulator, the monitor and the log.\n";
}

std::string ReportHelpText() {
  std::string text =
      "Usage: linkchk report LOG [OPTIONS]\n"
      "The runs in a log that --log wrote: a page with each run's verdict, figures,\n"
      "timeline and messages, or the same as JSON or CSV.\n"
      "\n"
      "Options:\n";
  for (const Option& option : Options()) {
    if (option.run != OptionRun::kReport) continue;
    std::string row = HelpLead(option);
    // Wrapped at 80 columns, going on under the help's first word.
    const std::size_t indent = row.size();
    std::string_view help = option.help;
    while (indent + help.size() > 79) {
      // The blank may sit at index 79 - indent itself, since it is dropped: with an indent of 24,
      // a piece has at most 55 characters. The subtraction is unsigned, so the lead must not
      // exceed 79.
      const std::size_t cut = help.rfind(' ', 79 - indent);
      // A word too long for the row stays whole and overruns it. Without this exit, npos + 1 would
      // be 0, nothing would be removed and the loop would never end.
      if (cut == std::string_view::npos || cut == 0) break;
      row += std::string(help.substr(0, cut)) + "\n" + std::string(indent, ' ');
      help.remove_prefix(cut + 1);
    }
    text += row + std::string(help) + "\n";
  }
  return text +
         "\n"
         "Examples:\n"
         "  linkchk report run.log               run.html\n"
         "  linkchk report run.log --json -o run.json\n"
         "  linkchk report run.log --csv > messages.csv\n";
}

std::string StudyHelpText() {
  std::string text =
      "Usage: linkchk study [OPTIONS]\n"
      "A channel of complete stations on simulated time, each sending test messages in\n"
      "Filtered mode; one of --stations, --loss and --gap may be a list: a sweep.\n"
      "\n"
      "Options:\n";
  for (const Option& option : Options()) {
    if (option.run != OptionRun::kStudy) continue;
    std::string names = Names(option, ", ");
    if (!option.value_name.empty()) names.append(" ").append(option.value_name);
    // Two columns wider than the other helps: names of up to 22 characters put the text in column
    // 27.
    text += "  " + names + std::string(names.size() < 22 ? 24 - names.size() : 2, ' ');
    text += std::string(option.help) + "\n";
  }
  return text +
         "\n"
         "Example:\n"
         "  linkchk study --stations 2,5,10,20,50 --loss 10 --json study.json -o study.html\n";
}

std::string UsageHint(std::string_view command_tail) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < command_tail.size();) {
    const auto end = std::min(command_tail.find(' ', at), command_tail.size());
    // Blanks in a row give end == at, and no empty word is kept.
    if (end > at) words.push_back(command_tail.substr(at, end - at));
    at = end + 1;
  }
  // "/2" names the port; a word with a slash past its first character is a path.
  std::string_view port = "/1";
  std::optional<std::string_view> path;
  for (std::string_view word : words) {
    // The last port switch counts, but the first path. "/dev/ttyUSB0 /2" gives "--device
    // /dev/ttyUSB0 /2"; without a switch word, "/1" stays.
    if (word.size() == 2 && word[0] == '/' && word[1] >= '1' && word[1] <= '4') port = word;
    if (!path && word.find('/', 1) != std::string_view::npos) path = word;
  }
  if (path) {
    return "linkchk: use --device " + std::string(*path) + " " + std::string(port) + "\n";
  }
  return "linkchk: /1 to /4 choose COM1 to COM4, --device PATH names a device for that port, "
         "--sim runs without a radio, --help lists every option\n";
}

std::string_view ProgramVersion() {
  return kVersion;
}

std::string VersionText() {
  return "linkchk " + std::string(kVersion) + "\n";
}

}  // namespace app
