#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

#include "app/number_text.h"
#include "app/plain_words.h"
#include "sim/names.h"

namespace app {
namespace {

constexpr std::string_view kVersion = "0.1.0";

// The order is that of --help, of CLI11's declarations and of the value checks.
constexpr Option kOptions[] = {
    {.long_name = "--device",
     .value_name = "PATH",
     .help = "the device COMN stands for (default: /dev/ttyS{N-1})",
     .kind = ValueKind::kDevicePath,
     .run = OptionRun::kRealDevice,
     .store = [](CommandLine& line, const OptionValue& value) { line.device = value.text; }},
    {.long_name = "--ignore-dsr",
     .help = "for a device without modem-control lines (a pty)",
     .run = OptionRun::kRealDevice,
     .store = [](CommandLine& line, const OptionValue& value) { line.ignore_dsr = value.flag; }},
    {.long_name = "--sim",
     .help = "attach COMN to a simulated KM-450 instead of a device",
     .store = [](CommandLine& line, const OptionValue& value) { line.sim = value.flag; }},
    {.long_name = "--channel",
     .value_name = "NAME",
     .help = "simulated channel to join (default: default)",
     .kind = ValueKind::kName,
     .run = OptionRun::kSimulatorOrMonitor,
     .store = [](CommandLine& line, const OptionValue& value) { line.channel = value.text; }},
    {.long_name = "--station",
     .value_name = "NAME",
     .help = "name on the channel (default: COMN@PID)",
     .kind = ValueKind::kName,
     .run = OptionRun::kSimulator,
     .store = [](CommandLine& line, const OptionValue& value) { line.station = value.text; }},
    {.long_name = "--peer",
     .value_name = "ack|echo",
     .help = "also start a simulated remote station on the channel",
     .kind = ValueKind::kPeerKind,
     .run = OptionRun::kSimulator,
     .store = [](CommandLine& line, const OptionValue& value) { line.peer = value.peer; }},
    {.long_name = "--loss",
     .value_name = "PERCENT",
     .help = "drop PERCENT (0 to 100) of the transmissions received",
     .kind = ValueKind::kNumber,
     .high = 100,
     .run = OptionRun::kSimulator,
     .store = [](CommandLine& line,
                 const OptionValue& value) { line.loss_percent = value.number; }},
    {.long_name = "--bit-errors",
     .value_name = "RATE",
     .help = "flip each bit received with probability RATE (0 to 1)",
     .kind = ValueKind::kNumber,
     .high = 1,
     .run = OptionRun::kSimulator,
     .store = [](CommandLine& line,
                 const OptionValue& value) { line.bit_error_rate = value.number; }},
    {.long_name = "--seed",
     .value_name = "N",
     .help = "the simulator's random seed (default: from the clock)",
     .kind = ValueKind::kWholeNumber,
     .high = std::numeric_limits<std::uint64_t>::max(),
     .run = OptionRun::kSimulator,
     .store = [](CommandLine& line, const OptionValue& value) { line.seed = value.whole; }},
    {.long_name = "--monitor",
     .help = "print the channel's traffic, one line a transmission",
     .store = [](CommandLine& line, const OptionValue& value) { line.monitor = value.flag; }},
    {.long_name = "--log",
     .value_name = "FILE",
     .help = "append a record of this station's own traffic to FILE",
     .kind = ValueKind::kFilePath,
     .run = OptionRun::kStation,
     .store = [](CommandLine& line, const OptionValue& value) { line.log_file = value.text; }},
    {.long_name = "--summary",
     .help = "print the run's statistics when it ends",
     .run = OptionRun::kStation,
     .store = [](CommandLine& line, const OptionValue& value) { line.summary = value.flag; }},
    {.long_name = "--test",
     .value_name = "N",
     .help = "send N numbered test messages unattended, then end",
     .kind = ValueKind::kWholeNumber,
     .low = 1,
     .high = 9999,
     .run = OptionRun::kStation,
     .store =
         [](CommandLine& line, const OptionValue& value) {
           line.test_count = static_cast<int>(value.whole);
           line.summary = true;
         }},
    {.long_name = "--test-length",
     .value_name = "L",
     .help = "characters of fixed text in each (1 to 127, default 40)",
     .kind = ValueKind::kWholeNumber,
     .low = 1,
     .high = 127,
     .run = OptionRun::kTest,
     .store = [](CommandLine& line,
                 const OptionValue& value) { line.test_length = static_cast<int>(value.whole); }},
    {.long_name = "--test-gap",
     .value_name = "S",
     .help = "seconds at least between them (default 1)",
     .kind = ValueKind::kNumber,
     .high = 3600,
     .run = OptionRun::kTest,
     .store = [](CommandLine& line,
                 const OptionValue& value) { line.test_gap_seconds = value.number; }},
    {.long_name = "--pass",
     .value_name = "PERCENT",
     .help = "a test passes with PERCENT acknowledged (0 to 100)",
     .kind = ValueKind::kNumber,
     .high = 100,
     .run = OptionRun::kTest,
     .store = [](CommandLine& line,
                 const OptionValue& value) { line.pass_percent = value.number; }},
    {.long_name = "--json",
     .value_name = "FILE",
     .help = "write the run's conditions and figures to FILE",
     .kind = ValueKind::kFilePath,
     .run = OptionRun::kStation,
     .store = [](CommandLine& line, const OptionValue& value) { line.json_file = value.text; }},
    {.long_name = "--site",
     .value_name = "TEXT",
     .help = "where this station stands, for the log and report",
     .kind = ValueKind::kText,
     .run = OptionRun::kStation,
     .store = [](CommandLine& line, const OptionValue& value) { line.site = value.text; }},
    {.long_name = "--note",
     .value_name = "TEXT",
     .help = "a note for the log and the report",
     .kind = ValueKind::kText,
     .run = OptionRun::kStation,
     .store = [](CommandLine& line, const OptionValue& value) { line.note = value.text; }},
    {.long_name = "--no-screen",
     .help = "no screen or keys, progress on standard error",
     .run = OptionRun::kStation,
     .store = [](CommandLine& line, const OptionValue& value) { line.no_screen = value.flag; }},
    {.long_name = "--answer",
     .value_name = "ack|echo",
     .help = "answer the far end unattended until a signal ends it",
     .kind = ValueKind::kPeerKind,
     .run = OptionRun::kStation,
     .store = [](CommandLine& line, const OptionValue& value) { line.answer = value.peer; }},
    {.long_name = "--list-ports",
     .help = "list the serial ports found, with their descriptions",
     .store = [](CommandLine& line, const OptionValue& value) { line.list_ports = value.flag; }},
    {.short_name = "-h",
     .long_name = "--help",
     .help = "show this help",
     .store = [](CommandLine& line, const OptionValue& value) { line.help = value.flag; }},
    {.short_name = "-V",
     .long_name = "--version",
     .help = "show the version",
     .store = [](CommandLine& line, const OptionValue& value) { line.version = value.flag; }},
    {.short_name = "-o",
     .long_name = "--output",
     .value_name = "FILE.html",
     .help = "the page to write, - for standard output (default: LOG with .html)",
     .kind = ValueKind::kFilePath,
     .run = OptionRun::kReport,
     .store = [](CommandLine& line,
                 const OptionValue& value) { line.report->output = value.text; }},
    {.long_name = "--json",
     .help = "write the runs as JSON instead: one document, several in an array (default: "
             "standard output)",
     .run = OptionRun::kReport,
     .store = [](CommandLine& line,
                 const OptionValue&) { line.report->format = CommandLine::Report::kJson; }},
    {.long_name = "--csv",
     .help = "write one row per message as CSV instead (default: standard output)",
     .run = OptionRun::kReport,
     .store = [](CommandLine& line,
                 const OptionValue&) { line.report->format = CommandLine::Report::kCsv; }},
    {.long_name = "--max-size",
     .value_name = "MIB",
     .help = "read at most this much of the log, in MiB (default 1024)",
     .kind = ValueKind::kWholeNumber,
     .low = 1,
     .high = 1 << 20,
     .run = OptionRun::kReport,
     .store = [](CommandLine& line,
                 const OptionValue& value) { line.report->max_mib = value.whole; }},
};

CommandLineError Problem(const std::string& text) {
  return CommandLineError{"linkchk: " + text + " (see linkchk --help)\n", 2};
}

// Checks `text` by the kind of `option` and reads it into `value`, or says what is wrong.
std::optional<CommandLineError> Read(const Option& option, const std::string& text,
                                     OptionValue& value) {
  const std::string name(option.long_name);
  const auto refuse = [&](const std::string& what) {
    return Problem(name + ": \"" + text + "\" " + what);
  };
  const std::string range = std::to_string(option.low) + " to " + std::to_string(option.high);
  value.text = text;
  switch (option.kind) {
    case ValueKind::kFlag:
      break;
    case ValueKind::kDevicePath:
      if (text.empty()) return Problem(name + " needs the path of a serial device");
      break;
    case ValueKind::kFilePath:
      if (text.empty()) return Problem(name + " needs the name of a file");
      break;
    case ValueKind::kText:
      if (text.empty()) return Problem(name + " needs a text");
      break;
    case ValueKind::kName:
      if (!sim::IsValidName(text)) {
        return refuse("is not a name: use 1 to 64 of A-Z a-z 0-9 . _ - @, not starting with a dot");
      }
      break;
    case ValueKind::kPeerKind: {
      const auto peer = station::PeerKindNamed(text);
      if (!peer) return refuse("is neither ack nor echo");
      value.peer = *peer;
      break;
    }
    case ValueKind::kNumber: {
      const auto number = ParseNumber(text);
      if (!number || *number < static_cast<double>(option.low) ||
          *number > static_cast<double>(option.high)) {
        return refuse("is not a number from " + range);
      }
      value.number = *number;
      break;
    }
    case ValueKind::kWholeNumber: {
      const auto whole = ParseWhole(text);
      if (!whole || *whole < option.low || *whole > option.high) {
        return refuse("is not a whole number from " + range);
      }
      value.whole = *whole;
      break;
    }
  }
  return std::nullopt;
}

// "report LOG [-o FILE]", the words after "report".
ParsedCommandLine ParseReport(const std::vector<std::string>& words) {
  CommandLine line;
  line.report.emplace();
  bool have_log = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      line.report->help = true;
      return line;
    }
    const auto option = std::ranges::find_if(kOptions, [&](const Option& o) {
      return o.run == OptionRun::kReport && (word == o.short_name || word == o.long_name);
    });
    if (option != std::ranges::end(kOptions)) {
      OptionValue value;
      if (option->kind == ValueKind::kFlag) {
        if (line.report->format != CommandLine::Report::kHtml)
          return Problem("report: --json and --csv exclude each other");
        value.flag = true;
        option->store(line, value);
        continue;
      }
      if (i + 1 == words.size() || words[i + 1].empty()) {
        return Problem("report: " + word +
                       (option->kind == ValueKind::kFilePath ? " needs the name of the HTML file"
                                                             : " needs a number"));
      }
      if (auto error = Read(*option, words[++i], value)) return *error;
      option->store(line, value);
    } else if (word.size() > 1 && word[0] == '-') {
      return Problem("report: unknown option " + word);
    } else if (have_log || word.empty()) {
      return Problem("report takes one log (\"" + word + "\")");
    } else {
      line.report->log = word;
      have_log = true;
    }
  }
  if (!have_log) return Problem("report needs the log to read: linkchk report LOG [-o FILE.html]");
  return line;
}

// "-h" and "--help" with `between` between them, or "--sim".
std::string Names(const Option& option, std::string_view between) {
  std::string names(option.short_name);
  if (!names.empty()) names += between;
  return names + std::string(option.long_name);
}

// CLI11 reads each option of kOptions into `given` (as text, checked afterwards by our own
// rules); `declared` holds what tells whether it came.
void Declare(CLI::App& app, std::vector<GivenOption>& given, std::vector<CLI::Option*>& declared,
             std::vector<std::string>& words) {
  app.set_help_flag();  // help is ours: main prints HelpText()
  // Built for Windows, CLI11 would take "/1" for an option: it is the port switch.
  app.allow_windows_style_options(false);
  for (std::size_t i = 0; i < given.size(); ++i) {
    const Option& option = kOptions[i];
    if (option.run == OptionRun::kReport) continue;
    declared[i] = option.kind == ValueKind::kFlag
                      ? app.add_flag(Names(option, ","), given[i].flag)
                      : app.add_option(Names(option, ","), given[i].text);
  }
  app.add_option("command-tail", words);
}

// Flags first: --help and --version answer whatever the values are.
void StoreFlags(const std::vector<GivenOption>& given, CommandLine& line) {
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (kOptions[i].kind != ValueKind::kFlag || !given[i].present) continue;
    OptionValue value;
    value.flag = given[i].flag;
    kOptions[i].store(line, value);
  }
}

std::optional<CommandLineError> CheckValues(const std::vector<GivenOption>& given,
                                            CommandLine& line) {
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (kOptions[i].kind == ValueKind::kFlag || !given[i].present) continue;
    OptionValue value;
    if (auto error = Read(kOptions[i], given[i].text, value)) return error;
    kOptions[i].store(line, value);
  }
  return std::nullopt;
}

std::optional<CommandLineError> Refused(const Option& option, const CommandLine& line) {
  const std::string name(option.long_name);
  switch (option.run) {
    case OptionRun::kAny:
    case OptionRun::kReport:
      break;
    case OptionRun::kSimulator:
      if (line.monitor) return Problem(name + " cannot be used with --monitor");
      if (!line.sim) return Problem(name + " is an option of the simulator: add --sim");
      break;
    case OptionRun::kSimulatorOrMonitor:
      if (!line.sim && !line.monitor) {
        return Problem(name + " is an option of the simulator: add --sim or --monitor");
      }
      break;
    case OptionRun::kRealDevice:
      if (line.sim) return Problem(name + " is for a real serial device, not with --sim");
      if (line.monitor) return Problem(name + " cannot be used with --monitor");
      break;
    case OptionRun::kStation:
      if (line.monitor) return Problem(name + " cannot be used with --monitor");
      break;
    case OptionRun::kTest:
      if (!line.test_count) return Problem(name + " is an option of a test run: add --test N");
      break;
  }
  return std::nullopt;
}

std::optional<CommandLineError> CheckCombination(const std::vector<GivenOption>& given,
                                                 const CommandLine& line) {
  // Run by run, not in the order of the table: of several complaints, the
  // simulator's options come first.
  for (const OptionRun run : {OptionRun::kSimulator, OptionRun::kSimulatorOrMonitor,
                              OptionRun::kRealDevice, OptionRun::kStation, OptionRun::kTest}) {
    for (std::size_t i = 0; i < given.size(); ++i) {
      if (kOptions[i].run != run || !given[i].present) continue;
      if (auto error = Refused(kOptions[i], line)) return error;
    }
  }
  if (line.answer && line.test_count) {
    return Problem("--answer and --test: a station either answers or tests, run one of each");
  }
  if (line.monitor && !line.command_tail.empty()) {
    return Problem("--monitor takes no port switch (\"" + line.command_tail + "\")");
  }
  return std::nullopt;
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

// CLI11's wording for the two usual mistakes, in ours.
std::string Rephrase(const CLI::ParseError& error) {
  const std::string text = error.what();
  const auto colon = text.find(": ");
  if (dynamic_cast<const CLI::ExtrasError*>(&error) && colon != std::string::npos) {
    return "unknown option " + text.substr(colon + 2);
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && text.ends_with(" missing") &&
      colon != std::string::npos) {
    return text.substr(0, colon) + " needs a value";
  }
  return text;
}

std::string Join(const std::vector<std::string>& words) {
  std::string tail;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += words[i];
  }
  return tail;
}

}  // namespace

namespace {
constexpr std::size_t kParseOrderBound = 1 << 16;
}  // namespace

struct CommandLineParser::Declared {
  Declared() : given(std::size(kOptions)), declared(std::size(kOptions)) {
    Declare(app, given, declared, words);
  }

  CLI::App app{"", "linkchk"};
  std::vector<GivenOption> given;
  std::vector<CLI::Option*> declared;
  std::vector<std::string> words;
};

CommandLineParser::CommandLineParser(Reading reading) : reading_(reading) {}
CommandLineParser::~CommandLineParser() = default;

namespace {

ParsedCommandLine Checked(const std::vector<GivenOption>& given,
                          const std::vector<std::string>& words) {
  CommandLine line;
  line.command_tail = Join(words);
  StoreFlags(given, line);
  if (line.help || line.version) return line;
  if (auto error = CheckValues(given, line)) return *error;
  if (line.list_ports) return line;
  if (auto error = CheckCombination(given, line)) return *error;
  return line;
}

}  // namespace

ParsedCommandLine CommandLineParser::Parse(const std::vector<std::string>& args) {
  read_plainly_ = false;
  if (!args.empty() && args[0] == "report") {
    return ParseReport(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (!args.empty() && args[0] == "study") {
    auto study = ParseStudy(std::vector<std::string>(args.begin() + 1, args.end()));
    if (const auto* error = std::get_if<std::string>(&study)) {
      return CommandLineError{"linkchk: " + *error + " (see linkchk study --help)\n", 2};
    }
    CommandLine line;
    line.study = std::get<StudyRequest>(std::move(study));
    return line;
  }
  if (reading_ == Reading::kPlainFirst) {
    if (const auto plain = ReadPlainWords(kOptions, OptionRun::kReport, args)) {
      read_plainly_ = true;
      return Checked(plain->given, plain->tail);
    }
  }
  // CLI11's clear() forgets what it parsed but not the order it came in, a
  // list that would grow with every parse: past a bound, declared afresh.
  if (!declared_ || declared_->app.parse_order().size() > kParseOrderBound) {
    declared_ = std::make_unique<Declared>();
  }
  CLI::App& app = declared_->app;
  std::vector<GivenOption>& given = declared_->given;
  // The values CLI11 wrote into ours are ours to forget.
  app.clear();
  for (GivenOption& g : given) {
    g.text.clear();
    g.flag = false;
  }
  declared_->words.clear();
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
      for (const std::string& word : app.remaining()) {
        if (const auto name = LineSetting(word)) {
          return Problem(std::string(*name) +
                         " does not apply: the KM-450 runs at 1200 bit/s 8N1 without flow "
                         "control, fixed; choose the port with /1 to /4 and its device with "
                         "--device PATH");
        }
      }
    }
    return Problem(Rephrase(error));
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    given[i].present = declared_->declared[i] != nullptr && declared_->declared[i]->count() > 0;
  }
  return Checked(given, declared_->words);
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  return CommandLineParser().Parse(args);
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseCommandLine(args);
}

namespace {
// An option's row of the help up to its text: the names and the value, then
// blanks to column 25, or two blanks after a longer name.
std::string HelpLead(const Option& option) {
  std::string names = Names(option, ", ");
  if (!option.value_name.empty()) names += " " + std::string(option.value_name);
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
  for (const Option& option : kOptions) {
    if (option.run == OptionRun::kReport) continue;
    text += HelpLead(option) + std::string(option.help) + "\n";
  }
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
  for (const Option& option : kOptions) {
    if (option.run != OptionRun::kReport) continue;
    std::string row = HelpLead(option);
    // Wrapped at 80 columns, going on under the help's first word.
    const std::size_t indent = row.size();
    std::string_view help = option.help;
    while (indent + help.size() > 79) {
      const std::size_t cut = help.rfind(' ', 79 - indent);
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

std::string UsageHint(std::string_view command_tail) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < command_tail.size();) {
    const auto end = std::min(command_tail.find(' ', at), command_tail.size());
    if (end > at) words.push_back(command_tail.substr(at, end - at));
    at = end + 1;
  }
  // "/2" names the port; a word with a slash past its first character is a path.
  std::string_view port = "/1";
  std::optional<std::string_view> path;
  for (std::string_view word : words) {
    if (word.size() == 2 && word[0] == '/' && word[1] >= '1' && word[1] <= '4') port = word;
    if (!path && word.find('/', 1) != std::string_view::npos) path = word;
  }
  if (path) {
    return "linkchk: use --device " + std::string(*path) + " " + std::string(port) + "\n";
  }
  return "linkchk: /1 to /4 choose COM1 to COM4, --device PATH names a device for that port, "
         "--sim runs without a radio, --help lists every option\n";
}

std::span<const Option> Options() {
  return kOptions;
}

std::string_view ProgramVersion() {
  return kVersion;
}

std::string VersionText() {
  return "linkchk " + std::string(kVersion) + "\n";
}

}  // namespace app
