// The one reader of the words of every command, against the table of options
// (app/options.cpp): first the words, each option's value as text, then the
// values by the rules of their kinds, then what the options of a run refuse.

#include "app/command_line.h"

#include <algorithm>
#include <optional>

#include "app/number_text.h"
#include "sim/names.h"

namespace app {
namespace {

// What sets the three commands apart.
struct Command {
  OptionRun run;  // of its options; kAny for the terminal's, of every other run
  std::string_view name;
  std::string_view see;  // the help that tells more
  bool repeats;          // an option may come again, the last value counting
};

constexpr Command kTerminal{OptionRun::kAny, "", "linkchk --help", false};
constexpr Command kReport{OptionRun::kReport, "report", "linkchk --help", true};
constexpr Command kStudy{OptionRun::kStudy, "study", "linkchk study --help", true};

CommandLineError Problem(const Command& command, const std::string& text) {
  return CommandLineError{"linkchk: " + text + " (see " + std::string(command.see) + ")\n", 2};
}

// "report: " before what is wrong with the words of a command.
std::string Of(const Command& command) {
  return command.name.empty() ? std::string() : std::string(command.name) + ": ";
}

bool IsHelp(const Option& option) {
  return option.long_name == "--help";
}

bool Belongs(const Option& option, const Command& command) {
  if (IsHelp(option)) return true;  // every command's
  if (command.run != OptionRun::kAny) return option.run == command.run;
  return option.run != OptionRun::kReport && option.run != OptionRun::kStudy;
}

// "--name" and "-n" name options; "-", "-5", "---", "-!" and "- x" are words.
bool NamesAnOption(const std::string& word) {
  const auto begins_a_name = [](char c) { return c != '-' && c != '!' && c != ' ' && c != '\n'; };
  if (word.starts_with("--")) return word.size() > 2 && begins_a_name(word[2]);
  return word.size() > 1 && word[0] == '-' && begins_a_name(word[1]) &&
         !(word[1] >= '0' && word[1] <= '9');
}

// How other serial terminals (picocom, minicom, tio, cu, stty) set a line's speed,
// framing and flow control. The KM-450's line is fixed, so these get told what to do
// instead; none may be a name of ours.
constexpr std::string_view kLineSettings[] = {
    "-b", "--baud",   "--baudrate", "-s",         "--speed", "-d",     "--databits",
    "-p", "--parity", "-y",         "--stopbits", "-f",      "--flow",
};

// The line setting `word` is ("-b" of "-b", "-b9600", "--baud" of "--baud=9600"), if any.
std::optional<std::string_view> LineSetting(std::string_view word) {
  // A name that is only a prefix of the word does not end the search: "--baudrate=9600" starts
  // with "--baud", but the rest "rate=9600" is neither empty nor begins with "=", so the loop goes
  // on to "--baudrate". The view returned points into the constant table and does not depend on
  // the lifetime of `word`.
  for (const std::string_view name : kLineSettings) {
    if (!word.starts_with(name)) continue;
    const std::string_view rest = word.substr(name.size());
    if (rest.empty() || (name.starts_with("--") && rest.starts_with('='))) return name;
    // "-b9600", but not "-sim", which means --sim.
    if (!name.starts_with("--") &&
        std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; })) {
      return name;
    }
  }
  return std::nullopt;
}

// An option as the words gave it.
struct Given {
  const Option* option;
  std::string name;  // as written: "-o" or "--output"
  std::string text;  // its value, not yet checked
};

struct Words {
  std::vector<Given> given;  // in the order of the words
  std::vector<std::string> plain;
  std::vector<std::string> unknown;
  std::optional<CommandLineError> error;  // the first of the words that cannot be read
};

// What the report says of a value it lacks: the name of the page or the size.
std::string Lacking(const Command& command, const Option& option, const std::string& name) {
  if (command.run != OptionRun::kReport) return name + " needs a value";
  return name + (option.kind == ValueKind::kFilePath ? " needs the name of the HTML file"
                                                     : " needs a number");
}

// The words into options and their values, and the words that are none; up to
// a help, which shows whatever follows it.
Words ReadWords(const Command& command, std::span<const std::string> args) {
  Words words;
  const auto fail = [&](const std::string& text) {
    words.error = Problem(command, Of(command) + text);
  };
  bool options_end = false;
  for (std::size_t at = 0; at < args.size() && !words.error; ++at) {
    const std::string& word = args[at];
    if (!options_end && word == "--") {
      options_end = true;
      continue;
    }
    if (options_end || !NamesAnOption(word)) {
      if (command.run == OptionRun::kStudy) {
        words.unknown.push_back(word);
      } else if (command.run == OptionRun::kReport && (!words.plain.empty() || word.empty())) {
        words.error = Problem(command, "report takes one log (\"" + word + "\")");
      } else {
        words.plain.push_back(word);
      }
      continue;
    }
    std::string name = word;
    std::optional<std::string> text;
    if (const auto equals = word.find('='); word.starts_with("--") && equals != std::string::npos) {
      text = word.substr(equals + 1);
      name.resize(equals);
    }
    const auto options = Options();
    const auto option = std::ranges::find_if(options, [&](const Option& o) {
      return Belongs(o, command) && (name == o.short_name || name == o.long_name);
    });
    if (option == options.end()) {
      words.unknown.push_back(word);
    } else if (option->kind == ValueKind::kFlag) {
      if (text) {
        fail(name + " takes no value");
      } else {
        words.given.push_back({&*option, name, {}});
        if (IsHelp(*option)) break;
      }
    } else if (!command.repeats && std::ranges::any_of(words.given, [&](const Given& g) {
                 return g.option == &*option;
               })) {
      fail(name + " is given twice");
    } else if (!text && at + 1 == args.size()) {
      fail(Lacking(command, *option, name));
    } else {
      if (!text) text = args[++at];
      if (command.run == OptionRun::kReport && text->empty()) {
        fail(Lacking(command, *option, name));
      }
      words.given.push_back({&*option, name, *text});
    }
  }
  return words;
}

// Words that are no option: one that sets the line as other terminals do is told
// why it does not apply, else the first is told.
CommandLineError Unknown(const Command& command, const std::vector<std::string>& unknown) {
  if (command.run == OptionRun::kAny) {
    for (const std::string& word : unknown) {
      if (const auto name = LineSetting(word)) {
        return Problem(command, std::string(*name) +
                                    " does not apply: the KM-450 runs at 1200 bit/s 8N1 without "
                                    "flow control, fixed; choose the port with /1 to /4 and its "
                                    "device with --device PATH");
      }
    }
  }
  return Problem(command, Of(command) + "unknown option " + unknown.front());
}

std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> items;
  for (std::size_t at = 0;;) {
    const auto comma = text.find(',', at);
    items.push_back(text.substr(at, comma - at));
    if (comma == std::string_view::npos) return items;
    at = comma + 1;
  }
}

// A number, or a list's item, within the option's range.
std::optional<double> InRange(const Option& option, std::string_view text, bool whole) {
  if (whole) {
    const auto value = ParseWhole(text);
    if (!value || *value < option.low || *value > option.high) return std::nullopt;
    return static_cast<double>(*value);
  }
  const auto value = ParseNumber(text);
  if (!value || *value < static_cast<double>(option.low) ||
      *value > static_cast<double>(option.high)) {
    return std::nullopt;
  }
  return value;
}

// Checks `text` by the kind of `option` and reads it into `value`, or says what is wrong.
std::optional<CommandLineError> Read(const Command& command, const Option& option,
                                     const std::string& text, OptionValue& value) {
  const std::string name(option.long_name.empty() ? option.short_name : option.long_name);
  // The study names itself in each complaint; the report only in those about its words.
  const std::string of = command.run == OptionRun::kStudy ? Of(command) : std::string();
  const auto refuse = [&](std::string_view item, const std::string& what) {
    return Problem(command, of + name + ": \"" + std::string(item) + "\" " + what);
  };
  const std::string range = std::to_string(option.low) + " to " + std::to_string(option.high);
  value.text = text;
  switch (option.kind) {
    case ValueKind::kFlag:
      break;
    case ValueKind::kDevicePath:
      if (text.empty()) return Problem(command, of + name + " needs the path of a serial device");
      break;
    case ValueKind::kFilePath:
      if (text.empty()) return Problem(command, of + name + " needs the name of a file");
      break;
    case ValueKind::kText:
      if (text.empty()) return Problem(command, of + name + " needs a text");
      break;
    case ValueKind::kName:
      if (!sim::IsValidName(text)) {
        return refuse(text,
                      "is not a name: use 1 to 64 of A-Z a-z 0-9 . _ - @, not starting with a dot");
      }
      break;
    case ValueKind::kPeerKind: {
      const auto peer = station::PeerKindNamed(text);
      if (!peer) return refuse(text, "is neither ack nor echo");
      value.peer = *peer;
      break;
    }
    case ValueKind::kNumber: {
      const auto number = InRange(option, text, false);
      if (!number) return refuse(text, "is not a number from " + range);
      value.number = *number;
      break;
    }
    case ValueKind::kWholeNumber: {
      if (!InRange(option, text, true)) return refuse(text, "is not a whole number from " + range);
      value.whole = *ParseWhole(text);
      break;
    }
    case ValueKind::kWholeList:
    case ValueKind::kNumberList: {
      const bool whole = option.kind == ValueKind::kWholeList;
      for (const std::string_view item : Split(text)) {
        const auto number = InRange(option, item, whole);
        if (!number) {
          return refuse(item, (whole ? "is not a whole number from " : "is not a number from ") +
                                  range + " (or a list of them, with commas)");
        }
        value.list.push_back(*number);
      }
      break;
    }
  }
  return std::nullopt;
}

std::optional<CommandLineError> Refused(const Option& option, const CommandLine& line) {
  const std::string name(option.long_name);
  switch (option.run) {
    case OptionRun::kAny:
    case OptionRun::kReport:
    case OptionRun::kStudy:
      break;
    case OptionRun::kSimulator:
      if (line.monitor) return Problem(kTerminal, name + " cannot be used with --monitor");
      if (!line.sim) return Problem(kTerminal, name + " is an option of the simulator: add --sim");
      break;
    case OptionRun::kSimulatorOrMonitor:
      if (!line.sim && !line.monitor) {
        return Problem(kTerminal, name + " is an option of the simulator: add --sim or --monitor");
      }
      break;
    case OptionRun::kRealDevice:
      if (line.sim) {
        return Problem(kTerminal, name + " is for a real serial device, not with --sim");
      }
      if (line.monitor) return Problem(kTerminal, name + " cannot be used with --monitor");
      break;
    case OptionRun::kStation:
      if (line.monitor) return Problem(kTerminal, name + " cannot be used with --monitor");
      break;
    case OptionRun::kTest:
      if (!line.test_count) {
        return Problem(kTerminal, name + " is an option of a test run: add --test N");
      }
      break;
  }
  return std::nullopt;
}

// What the terminal's options refuse of each other.
std::optional<CommandLineError> CheckTerminal(const std::vector<Given>& given,
                                              const CommandLine& line) {
  // Run by run, each in the order of the table: of several complaints, the
  // simulator's options come first.
  for (const OptionRun run : {OptionRun::kSimulator, OptionRun::kSimulatorOrMonitor,
                              OptionRun::kRealDevice, OptionRun::kStation, OptionRun::kTest}) {
    for (const Option& option : Options()) {
      if (option.run != run ||
          std::ranges::none_of(given, [&](const Given& g) { return g.option == &option; })) {
        continue;
      }
      if (auto error = Refused(option, line)) return error;
    }
  }
  if (line.answer && line.test_count) {
    return Problem(kTerminal,
                   "--answer and --test: a station either answers or tests, run one of each");
  }
  if (line.monitor && !line.command_tail.empty()) {
    return Problem(kTerminal, "--monitor takes no port switch (\"" + line.command_tail + "\")");
  }
  return std::nullopt;
}

// A sweep varies one value, and beacons have no gap to vary.
std::optional<CommandLineError> CheckStudy(const std::vector<Given>& given,
                                           const StudyRequest& study) {
  std::vector<std::string> lists;
  for (const Given& g : given) {
    const bool list =
        g.option->kind == ValueKind::kWholeList || g.option->kind == ValueKind::kNumberList;
    if (list && g.text.find(',') != std::string::npos &&
        std::ranges::find(lists, g.name) == lists.end()) {
      lists.push_back(g.name);
    }
  }
  if (lists.size() > 1) {
    return Problem(kStudy, "study: a sweep varies one value, but " + lists[0] + " and " + lists[1] +
                               " both have lists");
  }
  if (study.beacon && std::ranges::find(lists, "--gap") != lists.end()) {
    return Problem(kStudy, "study: --beacon stations send no messages, so --gap cannot be swept");
  }
  return std::nullopt;
}

// One blank goes between words, so "/" and "2" typed apart become "/ 2", the second way of writing
// the port that the help allows. No words give an empty tail.
std::string Join(const std::vector<std::string>& words) {
  std::string tail;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += words[i];
  }
  return tail;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  const std::string_view first = args.empty() ? std::string_view() : args[0];
  const Command& command = first == "report" ? kReport : first == "study" ? kStudy : kTerminal;
  const Words words =
      ReadWords(command, std::span(args).subspan(command.run == OptionRun::kAny ? 0 : 1));
  if (!words.unknown.empty()) return Unknown(command, words.unknown);
  if (words.error) return *words.error;

  CommandLine line;
  if (command.run == OptionRun::kReport) {
    line.report.emplace();
    if (!words.plain.empty()) line.report->log = words.plain.front();
  } else {
    line.command_tail = Join(words.plain);
  }
  if (command.run == OptionRun::kStudy) line.study.emplace();
  // Flags first: a help and the version answer whatever the values are.
  for (const Given& g : words.given) {
    if (g.option->kind == ValueKind::kFlag) g.option->store(line, {});
  }
  if (line.help || line.version || (line.report && line.report->help) ||
      (line.study && line.study->help)) {
    return line;
  }
  if (line.report && std::ranges::count_if(words.given, [](const Given& g) {
                       return g.option->kind == ValueKind::kFlag;
                     }) > 1) {
    return Problem(command, "report: --json and --csv exclude each other");
  }
  for (const Given& g : words.given) {
    if (g.option->kind == ValueKind::kFlag) continue;
    OptionValue value;
    if (auto error = Read(command, *g.option, g.text, value)) return *error;
    g.option->store(line, value);
  }
  if (line.report && words.plain.empty()) {
    return Problem(command, "report needs the log to read: linkchk report LOG [-o FILE.html]");
  }
  if (line.report) return line;
  if (line.study) {
    if (auto error = CheckStudy(words.given, *line.study)) return *error;
    return line;
  }
  if (line.list_ports) return line;
  if (auto error = CheckTerminal(words.given, line)) return *error;
  return line;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseCommandLine(args);
}

}  // namespace app
