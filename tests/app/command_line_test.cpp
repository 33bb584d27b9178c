/*
 * Runs the command line reader, the usage hint and the help texts on fixed input and compares what
 * comes back. ParseCommandLine returns a variant, so a check first asks whether it holds a
 * CommandLine or a CommandLineError and then looks at the fields or the message. The Options test
 * starts from the program's own option table instead: it builds a command line for each option in
 * the run it belongs to, tries its names in the other commands and looks it up in the matching
 * help text.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

// One row of the table below. `error` decides how `tail_or_error` is used: compared whole with the
// command tail, or only searched for in the message, so a row may give just the option's name.
struct Case {
  std::vector<std::string> args;
  std::string tail_or_error;  // the command tail, or a part of the error message
  // Rows that must be accepted leave this out; a row that must be refused has to say true.
  bool error = false;
};

TEST(ParseCommandLine, TailsAndErrors) {
  // Words that are not options are joined with one blank and keep their own blanks: {"/2", " "}
  // gives "/2", the joining blank and the blank itself. A dash before a digit, as in "-5", starts
  // a word and not an option, and after "--" even "--sim" goes into the tail. Several refused rows
  // sit just past a limit: 100.5 for a loss of up to 100, 65 letters for a channel name of up to
  // 64, 0 and 10000 for a count from 1 to 9999.
  const Case cases[] = {
      {{"/1"}, "/1"},
      {{"   /2"}, "   /2"},
      {{"/", "3"}, "/ 3"},
      {{"/2", " "}, "/2  "},
      {{}, ""},
      {{"--device", "/dev/ttyUSB0", "/1"}, "/1"},
      {{"/4", "--ignore-dsr"}, "/4"},
      {{"-5"}, "-5"},
      {{"--", "--sim"}, "--sim"},
      {{"--sim", "--loss", "0", "--bit-errors", "1", "/1"}, "/1"},
      {{"--bogus", "/1"}, "unknown option --bogus", true},
      {{"-x"}, "-x", true},
      {{"--sim", "--loss", "-5", "/1"}, "--loss: \"-5\" is not a number from 0 to 100", true},
      {{"--sim", "--loss", "abc", "/1"}, "--loss: \"abc\"", true},
      {{"--sim", "--loss", "100.5", "/1"}, "--loss", true},
      {{"--sim", "--loss", "nan", "/1"}, "--loss", true},
      {{"--sim", "--bit-errors", "2", "/1"}, "from 0 to 1", true},
      {{"--sim", "--seed", "-1", "/1"}, "--seed", true},
      {{"--sim", "--channel", "../x", "/1"}, "--channel: \"../x\" is not a name", true},
      {{"--sim", "--channel", ".hidden", "/1"}, "--channel", true},
      {{"--sim", "--channel", std::string(65, 'a'), "/1"}, "--channel", true},
      {{"--sim", "--station", "a/b", "/1"}, "--station: \"a/b\"", true},
      {{"--sim", "--peer", "bogus", "/1"}, "--peer: \"bogus\" is neither ack nor echo", true},
      {{"--device"}, "--device needs a value", true},
      {{"--device", "", "/1"}, "--device needs", true},
      {{"--device", "a", "--device", "b", "/1"}, "--device", true},
      // Options of one kind of run refused in another.
      {{"--peer", "ack", "/1"}, "--peer is an option of the simulator: add --sim", true},
      {{"--channel", "x", "/1"}, "add --sim or --monitor", true},
      {{"--sim", "--device", "/dev/ttyUSB0", "/1"}, "--device is for a real serial device", true},
      {{"--monitor", "--loss", "5"}, "--loss cannot be used with --monitor", true},
      {{"--monitor", "/1"}, "--monitor takes no port switch", true},
      {{"--monitor", "--log", "x"}, "--log cannot be used with --monitor", true},
      {{"--test", "0", "/1"}, "--test: \"0\" is not a whole number from 1 to 9999", true},
      {{"--test", "10000", "/1"}, "--test", true},
      {{"--test", "5", "--test-length", "128", "/1"}, "--test-length: \"128\"", true},
      {{"--test", "5", "--test-gap", "-1", "/1"}, "--test-gap", true},
      {{"--test-length", "5", "/1"},
       "--test-length is an option of a test run: add --test N",
       true},
      {{"--monitor", "--test", "5"}, "--test cannot be used with --monitor", true},
      {{"--monitor", "--summary"}, "--summary cannot be used with --monitor", true},
      {{"--pass", "90", "/1"}, "--pass is an option of a test run: add --test N", true},
      {{"--test", "5", "--pass", "101", "/1"},
       "--pass: \"101\" is not a number from 0 to 100",
       true},
      {{"--site", "", "/1"}, "--site needs a text", true},
      {{"--answer", "both", "/1"}, "--answer: \"both\" is neither ack nor echo", true},
      {{"--answer", "echo", "--test", "5", "/1"}, "--answer and --test", true},
      {{"--monitor", "--no-screen"}, "--no-screen cannot be used with --monitor", true},
      {{"report"}, "report needs the log to read", true},
      {{"report", "a.log", "b.log"}, "report takes one log", true},
      {{"report", "a.log", "-o"}, "-o needs the name of the HTML file", true},
      {{"report", "a.log", "--bogus"}, "report: unknown option --bogus", true},
  };
  for (const auto& c : cases) {
    // Brackets show where a word begins and ends, so an empty word or a blank one can be seen in
    // the trace: {"/2", " "} becomes [/2][ ].
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const auto result = ParseCommandLine(c.args);
    if (c.error) {
      const auto* error = std::get_if<CommandLineError>(&result);
      // ASSERT and not EXPECT, because the pointer is null when the line was accepted and the next
      // checks read through it. It leaves the whole test, so the rows after a failing one are not
      // tried.
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->exit_status, 2);
      EXPECT_NE(error->message.find(c.tail_or_error), std::string::npos) << error->message;
      EXPECT_EQ(error->message.back(), '\n');
    } else {
      const auto* line = std::get_if<CommandLine>(&result);
      // The streamed std::get is evaluated only when the assertion fails, and then the variant
      // holds the error; on an accepted line it would throw.
      ASSERT_NE(line, nullptr) << std::get<CommandLineError>(result).message;
      EXPECT_EQ(line->command_tail, c.tail_or_error);
    }
  }
}

// The line settings of picocom, minicom, tio and the like say why they do not apply and
// what to use; words that only look like them are unknown options as before.
TEST(ParseCommandLine, LineSettingsOfOtherTerminals) {
  // The messages are compared whole, so this has the newline too. The rows put the option in front
  // without its value: "-b9600" is told as -b and "--baud=9600" as --baud.
  const std::string fixed =
      " does not apply: the KM-450 runs at 1200 bit/s 8N1 without flow control, fixed; "
      "choose the port with /1 to /4 and its device with --device PATH (see linkchk --help)\n";
  // A line setting is told even when an unknown option stands before it, as in --bogus -b 9600.
  // "-b9600" counts as -b with its rate attached, but "-bx" is an unknown option, and after
  // `report` so is -b itself.
  const std::pair<std::vector<std::string>, std::string> kCases[] = {
      {{"-b", "9600", "/1"}, "linkchk: -b" + fixed},
      {{"/1", "-b", "9600"}, "linkchk: -b" + fixed},
      {{"-b9600", "/1"}, "linkchk: -b" + fixed},
      {{"--baud", "9600", "/1"}, "linkchk: --baud" + fixed},
      {{"--baud=9600", "/1"}, "linkchk: --baud" + fixed},
      {{"--baudrate", "9600", "/1"}, "linkchk: --baudrate" + fixed},
      {{"--baudrate=9600"}, "linkchk: --baudrate" + fixed},
      {{"-s", "1200", "/1"}, "linkchk: -s" + fixed},
      {{"--speed", "1200", "/1"}, "linkchk: --speed" + fixed},
      {{"-d", "8", "/1"}, "linkchk: -d" + fixed},
      {{"--databits", "8", "/1"}, "linkchk: --databits" + fixed},
      {{"-p", "n", "/1"}, "linkchk: -p" + fixed},
      {{"--parity", "none", "/1"}, "linkchk: --parity" + fixed},
      {{"-y", "n", "/1"}, "linkchk: -y" + fixed},
      {{"--stopbits", "1", "/1"}, "linkchk: --stopbits" + fixed},
      {{"-f", "n", "/1"}, "linkchk: -f" + fixed},
      {{"--flow=none", "/1"}, "linkchk: --flow" + fixed},
      {{"--sim", "--peer", "echo", "-b", "9600", "/1"}, "linkchk: -b" + fixed},
      {{"--bogus", "-b", "9600", "/1"}, "linkchk: -b" + fixed},
      {{"-sim", "/1"}, "linkchk: unknown option -sim (see linkchk --help)\n"},
      {{"-bx", "/1"}, "linkchk: unknown option -bx (see linkchk --help)\n"},
      {{"--bauds", "/1"}, "linkchk: unknown option --bauds (see linkchk --help)\n"},
      {{"--flow-control", "/1"}, "linkchk: unknown option --flow-control (see linkchk --help)\n"},
      {{"report", "a.log", "-b"}, "linkchk: report: unknown option -b (see linkchk --help)\n"},
  };
  for (const auto& [args, message] : kCases) {
    std::string joined;
    for (const auto& a : args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const auto result = ParseCommandLine(args);
    const auto* error = std::get_if<CommandLineError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, message);
    EXPECT_EQ(error->exit_status, 2);
  }
}

TEST(ParseCommandLine, Fields) {
  // --log=traffic.log has its value attached and the other options have theirs as the next word,
  // so both forms are read. The seed is 2^64 - 1, the largest 64-bit unsigned value, which a
  // detour through a signed integer or a double would not keep.
  const auto result = ParseCommandLine(
      {"--sim", "--channel", "lab-1", "--station", "A@1.x_y", "--peer", "echo", "--loss", "12.5",
       "--bit-errors", "0.001", "--seed", "18446744073709551615", "--log=traffic.log", "/", "1"});
  const auto& line = std::get<CommandLine>(result);
  EXPECT_TRUE(line.sim);
  EXPECT_EQ(line.channel, "lab-1");
  EXPECT_EQ(line.station, "A@1.x_y");
  EXPECT_EQ(line.peer, station::PeerKind::kEcho);
  EXPECT_DOUBLE_EQ(line.loss_percent, 12.5);
  EXPECT_DOUBLE_EQ(line.bit_error_rate, 0.001);
  EXPECT_EQ(line.seed, 18446744073709551615ULL);
  EXPECT_EQ(line.log_file, "traffic.log");
  EXPECT_EQ(line.command_tail, "/ 1");

  const auto device =
      std::get<CommandLine>(ParseCommandLine({"--device", "/dev/ttyACM0", "--ignore-dsr", "/2"}));
  EXPECT_EQ(device.device, "/dev/ttyACM0");
  EXPECT_TRUE(device.ignore_dsr);
  EXPECT_FALSE(device.sim);
  // Options left out: the channel falls back to a name, while the station stays empty.
  EXPECT_EQ(device.channel, "default");
  EXPECT_FALSE(device.station);

  const auto monitor = std::get<CommandLine>(ParseCommandLine({"--monitor", "--channel", "lab"}));
  EXPECT_TRUE(monitor.monitor);
  EXPECT_EQ(monitor.channel, "lab");
}

TEST(ParseCommandLine, TestRunsAndReports) {
  // 127 is the largest length taken; the table above has 128 refused.
  const auto test = std::get<CommandLine>(ParseCommandLine(
      {"--sim", "--test", "50", "--test-length", "127", "--test-gap", "0.5", "/1"}));
  EXPECT_EQ(test.test_count, 50);
  EXPECT_EQ(test.test_length, 127);
  EXPECT_DOUBLE_EQ(test.test_gap_seconds, 0.5);
  EXPECT_TRUE(test.summary);  // implied
  // Without --test the count is empty but the length still has its default of 40, so only the
  // count tells whether a test was asked for.
  const auto plain = std::get<CommandLine>(ParseCommandLine({"--summary", "/1"}));
  EXPECT_TRUE(plain.summary);
  EXPECT_FALSE(plain.test_count);
  EXPECT_EQ(plain.test_length, 40);
  EXPECT_FALSE(plain.pass_percent);
  EXPECT_FALSE(plain.answer);
  EXPECT_FALSE(plain.no_screen);
  const auto ci = std::get<CommandLine>(
      ParseCommandLine({"--sim", "--test", "50", "--pass", "92.5", "--json", "r.json", "--site",
                        "Hill top", "--note", "mast 2", "--no-screen", "/1"}));
  // 92.5 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(ci.pass_percent, 92.5);
  EXPECT_EQ(ci.json_file, "r.json");
  EXPECT_EQ(ci.site, "Hill top");
  EXPECT_EQ(ci.note, "mast 2");
  EXPECT_TRUE(ci.no_screen);
  EXPECT_EQ(std::get<CommandLine>(ParseCommandLine({"--answer", "ack", "--device", "/dev/x", "/1"}))
                .answer,
            station::PeerKind::kAck);

  // `report` as the first word changes the command: the word that is no option is then the log,
  // and the output stays empty unless an option names it.
  const auto report =
      std::get<CommandLine>(ParseCommandLine({"report", "run.log", "-o", "x.html"}));
  ASSERT_TRUE(report.report);
  EXPECT_EQ(report.report->log, "run.log");
  EXPECT_EQ(report.report->output, "x.html");
  EXPECT_FALSE(std::get<CommandLine>(ParseCommandLine({"report", "run.log"})).report->output);
}

TEST(ParseCommandLine, HelpVersionAndListSkipTheRest) {
  // This overload takes the arguments as main() gets them, program name first; the other takes the
  // words alone.
  const char* argv[] = {"linkchk", "--help"};
  EXPECT_TRUE(std::get<CommandLine>(ParseCommandLine(2, argv)).help);
  EXPECT_TRUE(std::get<CommandLine>(ParseCommandLine({"-h", "--peer", "x"})).help);
  EXPECT_TRUE(std::get<CommandLine>(ParseCommandLine({"-V"})).version);
  EXPECT_TRUE(std::get<CommandLine>(ParseCommandLine({"--version", "/9"})).version);
  EXPECT_TRUE(std::get<CommandLine>(ParseCommandLine({"report", "--help"})).report->help);
  // -h stands before the unknown -x and settles the result, so -x is not complained about.
  EXPECT_TRUE(
      std::get<CommandLine>(ParseCommandLine({"report", "run.log", "-h", "-x"})).report->help);
  // --peer needs --sim in a terminal run, but with --list-ports the run an option belongs to does
  // not matter.
  EXPECT_TRUE(
      std::get<CommandLine>(ParseCommandLine({"--list-ports", "--peer", "ack"})).list_ports);
}

// The command an option is of: 0 the terminal, 1 the report, 2 the study.
int CommandOf(const Option& option) {
  // These numbers also index `helps` and `rows` below. A value added to OptionRun counts as the
  // terminal's unless it gets a case here.
  return option.run == OptionRun::kReport ? 1 : option.run == OptionRun::kStudy ? 2 : 0;
}

// A command line of `command` that ends in `words`.
std::vector<std::string> In(int command, std::vector<std::string> words) {
  // A report without a log is refused, so one is put in along with the command word; a study needs
  // only its word.
  if (command == 1) words.insert(words.begin(), {"report", "run.log"});
  if (command == 2) words.insert(words.begin(), "study");
  return words;
}

// What a completion will offer from Options(): each option, by either name and with a
// value of its kind at either end of its range, makes a good command line in the run
// it belongs to, and the help of its command shows it.
TEST(Options, EachIsTakenInItsRunAndShown) {
  // In the order of CommandOf()'s numbers.
  const std::string helps[] = {HelpText(), ReportHelpText(), StudyHelpText()};
  // A name once in each command (--json is in all three).
  std::set<std::pair<int, std::string_view>> names;
  int rows[3] = {};
  for (const Option& option : Options()) {
    SCOPED_TRACE(std::string(option.long_name) + std::string(option.short_name));
    const int command = CommandOf(option);
    ++rows[command];
    EXPECT_FALSE(option.long_name.empty() && option.short_name.empty());
    for (std::string_view name : {option.short_name, option.long_name}) {
      if (name.empty()) continue;
      // insert() says false when the name is already there, so this fails if two options of one
      // command share a name.
      EXPECT_TRUE(names.insert({command, name}).second);
    }
    EXPECT_EQ(option.value_name.empty(), option.kind == ValueKind::kFlag);
    EXPECT_FALSE(option.help.empty());
    std::vector<std::string> values;
    switch (option.kind) {
      case ValueKind::kFlag:
        // One empty value makes the value loop below run once for a flag; it is not passed on as
        // an argument.
        values = {""};
        break;
      case ValueKind::kDevicePath:
        values = {"/dev/ttyUSB0"};
        break;
      case ValueKind::kFilePath:
        values = {"x.log"};
        break;
      case ValueKind::kName:
        values = {"lab"};
        break;
      case ValueKind::kText:
        values = {"Hill top, 5%"};
        break;
      case ValueKind::kPeerKind:
        values = {"ack", "echo"};
        // The bash completion offers the words of "ack|echo".
        for (std::size_t at = 0; at <= option.value_name.size();) {
          // Without a further bar find() gives npos, and min() turns that into the length. For
          // "ack|echo", end is 3 and gives "ack"; then at is 4 and end 8, which gives "echo"; then
          // at is 9, past the length, and the loop stops.
          const auto end = std::min(option.value_name.find('|', at), option.value_name.size());
          values.emplace_back(option.value_name.substr(at, end - at));
          at = end + 1;
        }
        break;
      case ValueKind::kNumber:
      case ValueKind::kWholeNumber:
        // Both ends of the range must be accepted, so low and high are inclusive.
        values = {std::to_string(option.low), std::to_string(option.high)};
        break;
      case ValueKind::kWholeList:
      case ValueKind::kNumberList:
        values = {std::to_string(option.low), std::to_string(option.high),
                  std::to_string(option.low) + "," + std::to_string(option.high)};
        break;
    }
    for (std::string_view name : {option.short_name, option.long_name}) {
      if (name.empty()) continue;
      for (const std::string& value : values) {
        std::vector<std::string> args{std::string(name)};
        if (option.kind != ValueKind::kFlag) args.push_back(value);
        // Adds what the option's run requires, since otherwise the line would be refused for that
        // and not for the option: --sim with a port, --monitor without one because it takes no
        // port switch, or a test of one message. Report and study options get their command word
        // from In() below.
        switch (option.run) {
          case OptionRun::kAny:
          case OptionRun::kReport:
          case OptionRun::kStudy:
            break;
          case OptionRun::kSimulator:
            args.insert(args.end(), {"--sim", "/1"});
            break;
          case OptionRun::kSimulatorOrMonitor:
            args.push_back("--monitor");
            break;
          case OptionRun::kRealDevice:
          case OptionRun::kStation:
            args.push_back("/1");
            break;
          case OptionRun::kTest:
            args.insert(args.end(), {"--test", "1", "/1"});
            break;
        }
        args = In(command, args);
        std::string joined;
        for (const auto& a : args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const auto result = ParseCommandLine(args);
        const auto* line = std::get_if<CommandLine>(&result);
        ASSERT_NE(line, nullptr) << std::get<CommandLineError>(result).message;
        // The value went to the option, not into the command tail.
        EXPECT_EQ(line->command_tail, args.back() == "/1" ? "/1" : "");
        EXPECT_EQ(line->report.has_value(), command == 1);
        EXPECT_EQ(line->study.has_value(), command == 2);
        if (option.long_name == "--output") {
          EXPECT_EQ(line->report->output, value);
        }
      }
      // An option of one command is none of another's, unless the other has one of the same
      // name; --help is every command's.
      if (name == "--help" || name == "-h") continue;
      for (int other = 0; other < 3; ++other) {
        // A name the other command also has, such as --json, would be accepted there or refused
        // for another reason, so it is passed over.
        if (other == command || std::ranges::any_of(Options(), [&](const Option& o) {
              return CommandOf(o) == other && (o.long_name == name || o.short_name == name);
            })) {
          continue;
        }
        // The unknown name has to be told before anything is said about the stray "x" behind it.
        const auto elsewhere = ParseCommandLine(In(other, {std::string(name), "x"}));
        const auto* error = std::get_if<CommandLineError>(&elsewhere);
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error->message.find("unknown option " + std::string(name)), std::string::npos)
            << error->message;
      }
    }
    // Its command's help shows it, the help wrapped onto rows of its own if need be.
    std::string shown(option.short_name);
    // Builds the option as the help writes it, for example "-h, --help" or "--device PATH".
    if (!shown.empty() && !option.long_name.empty()) shown += ", ";
    shown += option.long_name;
    if (!option.value_name.empty()) shown.append(" ").append(option.value_name);
    const std::string& help = helps[command];
    // The newline and two blanks tie the match to the start of a row, and the two blanks behind it
    // keep a longer name or a value from matching.
    const auto at = help.find("\n  " + shown + "  ");
    ASSERT_NE(at, std::string::npos) << shown;
    std::string text = help.substr(at + 3 + shown.size());
    // Cuts at the next option's row. For the last option find() gives npos and the rest of the
    // help stays, which is why the comparison below looks at the beginning only.
    text = text.substr(0, text.find("\n  -"));
    // Undoes the wrapping: line breaks and indents become single blanks, as in the table's text.
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    EXPECT_EQ(text.substr(text.find_first_not_of(' ')).rfind(option.help, 0), 0u) << text;
  }
  // Each help shows the options of its command and no other; the terminal's and the
  // report's within 80 columns.
  for (int command = 0; command < 3; ++command) {
    std::istringstream lines(helps[command]);
    int shown = 0;
    for (std::string row; std::getline(lines, row);) {
      if (command < 2) {
        EXPECT_LE(row.size(), 80u) << row;
      }
      shown += row.starts_with("  -") ? 1 : 0;
    }
    // Each option was found above, so an equal count leaves no room for a row that is not in
    // Options().
    EXPECT_EQ(shown, rows[command]) << helps[command];
  }
  EXPECT_GE(names.size(), 40u);  // not a loop over nothing
}

TEST(UsageHint, SaysWhatToDo) {
  // The answer when the tail has no path to work with: nothing, a port out of range, two ports or
  // COM1. With a path, the hint repeats it and keeps a valid port; a missing one or /9 becomes /1.
  const std::string general =
      "linkchk: /1 to /4 choose COM1 to COM4, --device PATH names a device for that port, "
      "--sim runs without a radio, --help lists every option\n";
  const std::pair<std::string, std::string> kCases[] = {
      {"", general},
      {"/5", general},
      {"/1 /2", general},
      {"COM1", general},
      {"/dev/ttyUSB0", "linkchk: use --device /dev/ttyUSB0 /1\n"},
      {"/dev/ttyUSB0 /2", "linkchk: use --device /dev/ttyUSB0 /2\n"},
      {"/3  ./pty", "linkchk: use --device ./pty /3\n"},
      {"/dev/ttyACM0 /9", "linkchk: use --device /dev/ttyACM0 /1\n"},
  };
  for (const auto& [tail, hint] : kCases) EXPECT_EQ(UsageHint(tail), hint) << tail;
}

TEST(HelpText, NamesEveryOptionAndTheExamples) {
  const std::string help = HelpText();
  // A sample written out by hand, so an option lost from the table and the help alike is still
  // noticed.
  for (const char* part :
       {"--device PATH", "--ignore-dsr", "--sim", "--channel NAME", "--station NAME",
        "--peer ack|echo", "--loss PERCENT", "--bit-errors RATE", "--seed N", "--monitor",
        "--log FILE", "--list-ports", "-h, --help", "-V, --version", "/N",
        "linkchk --device /dev/ttyUSB0 /1", "linkchk --sim --peer echo /1"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Compared whole, so it changes with the version number.
  EXPECT_EQ(VersionText(), "linkchk 0.1.0\n");
}

}  // namespace
}  // namespace app
