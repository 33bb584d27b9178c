#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "sim/names.h"

namespace app {
namespace {

constexpr std::string_view kVersion = "0.1.0";

CommandLineError Problem(const std::string& text) {
  return CommandLineError{"linkchk: " + text + " (see linkchk --help)\n", 2};
}

std::optional<double> Number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string Shortest(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// Reads a number from 0 to `high` into `out`, or says what is wrong with it.
std::optional<CommandLineError> ReadShare(const std::string& option, const std::string& text,
                                          double high, double& out) {
  const auto value = Number(text);
  if (!value || *value < 0 || *value > high) {
    return Problem(option + ": \"" + text + "\" is not a number from 0 to " + Shortest(high));
  }
  out = *value;
  return std::nullopt;
}

// The options as CLI11 fills them: values as text, checked afterwards by our own rules.
struct Raw {
  std::vector<std::string> words;
  std::string device, channel, station, peer, loss, bit_errors, seed, log, test, test_length,
      test_gap;
  CLI::Option* device_option = nullptr;
  CLI::Option* ignore_dsr_option = nullptr;
  CLI::Option* channel_option = nullptr;
  CLI::Option* station_option = nullptr;
  CLI::Option* peer_option = nullptr;
  CLI::Option* loss_option = nullptr;
  CLI::Option* bit_errors_option = nullptr;
  CLI::Option* seed_option = nullptr;
  CLI::Option* log_option = nullptr;
  CLI::Option* summary_option = nullptr;
  CLI::Option* test_option = nullptr;
  CLI::Option* test_length_option = nullptr;
  CLI::Option* test_gap_option = nullptr;
};

std::optional<long long> WholeNumber(const std::string& text, long long low, long long high) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// "report LOG [-o FILE]", the words after "report".
ParsedCommandLine ParseReport(const std::vector<std::string>& words) {
  CommandLine line;
  CommandLine::Report report;
  bool have_log = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-o" || word == "--output") {
      if (i + 1 == words.size() || words[i + 1].empty()) {
        return Problem("report: " + word + " needs the name of the HTML file");
      }
      report.output = words[++i];
    } else if (word.size() > 1 && word[0] == '-') {
      return Problem("report: unknown option " + word);
    } else if (have_log || word.empty()) {
      return Problem("report takes one log (\"" + word + "\")");
    } else {
      report.log = word;
      have_log = true;
    }
  }
  if (!have_log) return Problem("report needs the log to read: linkchk report LOG [-o FILE.html]");
  line.report = std::move(report);
  return line;
}

void Declare(CLI::App& app, Raw& raw, CommandLine& line) {
  app.set_help_flag();  // help is ours: main prints HelpText()
  // Built for Windows, CLI11 would take "/1" for an option: it is the port switch.
  app.allow_windows_style_options(false);
  raw.device_option = app.add_option("--device", raw.device);
  raw.ignore_dsr_option = app.add_flag("--ignore-dsr", line.ignore_dsr);
  app.add_flag("--sim", line.sim);
  raw.channel_option = app.add_option("--channel", raw.channel);
  raw.station_option = app.add_option("--station", raw.station);
  raw.peer_option = app.add_option("--peer", raw.peer);
  raw.loss_option = app.add_option("--loss", raw.loss);
  raw.bit_errors_option = app.add_option("--bit-errors", raw.bit_errors);
  raw.seed_option = app.add_option("--seed", raw.seed);
  app.add_flag("--monitor", line.monitor);
  raw.log_option = app.add_option("--log", raw.log);
  raw.summary_option = app.add_flag("--summary", line.summary);
  raw.test_option = app.add_option("--test", raw.test);
  raw.test_length_option = app.add_option("--test-length", raw.test_length);
  raw.test_gap_option = app.add_option("--test-gap", raw.test_gap);
  app.add_flag("--list-ports", line.list_ports);
  app.add_flag("-h,--help", line.help);
  app.add_flag("-V,--version", line.version);
  app.add_option("command-tail", raw.words);
}

std::optional<CommandLineError> CheckValues(const Raw& raw, CommandLine& line) {
  if (raw.device_option->count()) {
    if (raw.device.empty()) return Problem("--device needs the path of a serial device");
    line.device = raw.device;
  }
  const std::pair<CLI::Option*, const std::string*> names[] = {{raw.channel_option, &raw.channel},
                                                               {raw.station_option, &raw.station}};
  for (const auto& [option, value] : names) {
    if (option->count() && !sim::IsValidName(*value)) {
      return Problem(
          option->get_name() + ": \"" + *value +
          "\" is not a name: use 1 to 64 of A-Z a-z 0-9 . _ - @, not starting with a dot");
    }
  }
  if (raw.channel_option->count()) line.channel = raw.channel;
  if (raw.station_option->count()) line.station = raw.station;
  if (raw.peer_option->count()) {
    line.peer = sim::PeerKindNamed(raw.peer);
    if (!line.peer) return Problem("--peer: \"" + raw.peer + "\" is neither ack nor echo");
  }
  if (raw.loss_option->count()) {
    if (auto error = ReadShare("--loss", raw.loss, 100, line.loss_percent)) return error;
  }
  if (raw.bit_errors_option->count()) {
    if (auto error = ReadShare("--bit-errors", raw.bit_errors, 1, line.bit_error_rate)) {
      return error;
    }
  }
  if (raw.seed_option->count()) {
    std::uint64_t seed = 0;
    const auto& text = raw.seed;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
      return Problem("--seed: \"" + text +
                     "\" is not a whole number from 0 to 18446744073709551615");
    }
    line.seed = seed;
  }
  if (raw.log_option->count()) {
    if (raw.log.empty()) return Problem("--log needs the name of a file");
    line.log_file = raw.log;
  }
  if (raw.test_option->count()) {
    const auto count = WholeNumber(raw.test, 1, 9999);
    if (!count) return Problem("--test: \"" + raw.test + "\" is not a whole number from 1 to 9999");
    line.test_count = static_cast<int>(*count);
    line.summary = true;
  }
  if (raw.test_length_option->count()) {
    const auto length = WholeNumber(raw.test_length, 1, 127);
    if (!length) {
      return Problem("--test-length: \"" + raw.test_length +
                     "\" is not a whole number from 1 to 127");
    }
    line.test_length = static_cast<int>(*length);
  }
  if (raw.test_gap_option->count()) {
    if (auto error = ReadShare("--test-gap", raw.test_gap, 3600, line.test_gap_seconds)) {
      return error;
    }
  }
  return std::nullopt;
}

// Which run an option belongs to.
enum class Needs { kSimulator, kSimulatorOrMonitor, kRealDevice, kStation, kTest };

std::optional<CommandLineError> CheckCombination(const Raw& raw, const CommandLine& line) {
  const std::pair<CLI::Option*, Needs> rules[] = {
      {raw.station_option, Needs::kSimulator}, {raw.peer_option, Needs::kSimulator},
      {raw.loss_option, Needs::kSimulator},    {raw.bit_errors_option, Needs::kSimulator},
      {raw.seed_option, Needs::kSimulator},    {raw.channel_option, Needs::kSimulatorOrMonitor},
      {raw.device_option, Needs::kRealDevice}, {raw.ignore_dsr_option, Needs::kRealDevice},
      {raw.log_option, Needs::kStation},       {raw.summary_option, Needs::kStation},
      {raw.test_option, Needs::kStation},      {raw.test_length_option, Needs::kTest},
      {raw.test_gap_option, Needs::kTest},
  };
  for (const auto& [option, needs] : rules) {
    if (!option->count()) continue;
    const std::string name = option->get_name();
    switch (needs) {
      case Needs::kSimulator:
        if (line.monitor) return Problem(name + " cannot be used with --monitor");
        if (!line.sim) return Problem(name + " is an option of the simulator: add --sim");
        break;
      case Needs::kSimulatorOrMonitor:
        if (!line.sim && !line.monitor) {
          return Problem(name + " is an option of the simulator: add --sim or --monitor");
        }
        break;
      case Needs::kRealDevice:
        if (line.sim) return Problem(name + " is for a real serial device, not with --sim");
        if (line.monitor) return Problem(name + " cannot be used with --monitor");
        break;
      case Needs::kStation:
        if (line.monitor) return Problem(name + " cannot be used with --monitor");
        break;
      case Needs::kTest:
        if (!raw.test_option->count())
          return Problem(name + " is an option of a test run: add --test N");
        break;
    }
  }
  if (line.monitor && !line.command_tail.empty()) {
    return Problem("--monitor takes no port switch (\"" + line.command_tail + "\")");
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

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "report") {
    return ParseReport(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  CLI::App app{"", "linkchk"};
  Raw raw;
  CommandLine line;
  Declare(app, raw, line);
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return Problem(Rephrase(error));
  }
  line.command_tail = Join(raw.words);
  if (line.help || line.version) return line;
  if (auto error = CheckValues(raw, line)) return *error;
  if (line.list_ports) return line;
  if (auto error = CheckCombination(raw, line)) return *error;
  return line;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseCommandLine(args);
}

std::string HelpText() {
  return "linkchk " + std::string(kVersion) +
         " - test terminal for the KM-450 serial radio modem\n"
         "\n"
         "Usage: linkchk [OPTIONS] /N      N = 1 to 4, also \"/ N\": the COM port\n"
         "       linkchk --monitor [--channel NAME]\n"
         "       linkchk --list-ports\n"
         "       linkchk report LOG [-o FILE.html]   a page of the runs in a log\n"
         "\n"
         "Options:\n"
         "  --device PATH         the device COMN stands for (default: /dev/ttyS{N-1})\n"
         "  --ignore-dsr          for a device without modem-control lines (a pty)\n"
         "  --sim                 attach COMN to a simulated KM-450 instead of a device\n"
         "  --channel NAME        simulated channel to join (default: default)\n"
         "  --station NAME        name on the channel (default: COMN@PID)\n"
         "  --peer ack|echo       also start a simulated remote station on the channel\n"
         "  --loss PERCENT        drop PERCENT (0 to 100) of the transmissions received\n"
         "  --bit-errors RATE     flip each bit received with probability RATE (0 to 1)\n"
         "  --seed N              the simulator's random seed (default: from the clock)\n"
         "  --monitor             print the channel's traffic, one line a transmission\n"
         "  --log FILE            append a record of this station's own traffic to FILE\n"
         "  --summary             print the run's statistics when it ends\n"
         "  --test N              send N numbered test messages unattended, then end\n"
         "  --test-length L       characters of fixed text in each (1 to 127, default 40)\n"
         "  --test-gap S          seconds at least between them (default 1)\n"
         "  --list-ports          list the serial ports found, with their descriptions\n"
         "  -h, --help            show this help\n"
         "  -V, --version         show the version\n"
         "\n"
         "Examples:\n"
         "  linkchk --device /dev/ttyUSB0 /1     COM1 is a USB serial adapter\n"
         "  linkchk --sim --peer echo /1         try it without a radio\n"
         "  linkchk --sim --peer echo --loss 20 --test 50 --log run.log /1\n"
         "  linkchk report run.log               run.html: the figures, a timeline\n"
         "\n"
         "The manual page linkchk(1) tells about the screen, the keys, the modes, the\n"
         "frames, the simulator, the monitor and the log.\n";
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

std::string VersionText() {
  return "linkchk " + std::string(kVersion) + "\n";
}

}  // namespace app
