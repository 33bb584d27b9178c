// Command lines of the three commands (the terminal, report, study), each with
// all it reads into or the exact message it is refused with: what the reader
// must keep whatever it is built of.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace app {
namespace {

// Writes the name, and behind it "=" and the value, when a field differs from `otherwise`. Both
// arguments deduce the same T, so a caller has to pass the field's exact type. The branches choose
// the form by that type; a type that none of them lists would show its name and hide its value, so
// a new type of field needs a branch here.
template <typename T>
void Field(std::ostringstream& out, const char* name, const T& value, const T& otherwise) {
  // An option given with its default value therefore leaves no trace, just like one not given.
  if (value == otherwise) return;
  out << ' ' << name;
  if constexpr (std::is_same_v<T, bool>) return;
  // Reading through the optional relies on `otherwise` being empty: a value that differs from an
  // empty one must hold something.
  if constexpr (std::is_same_v<T, std::optional<std::string>>) out << '=' << *value;
  if constexpr (std::is_same_v<T, std::optional<station::PeerKind>>) {
    // Whatever is not kAck is written as echo, so a third kind would need its own word.
    out << (*value == station::PeerKind::kAck ? "=ack" : "=echo");
  }
  if constexpr (std::is_same_v<T, std::optional<std::uint64_t>> ||
                std::is_same_v<T, std::optional<int>> || std::is_same_v<T, std::optional<double>>) {
    out << '=' << *value;
  }
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, int> ||
                std::is_same_v<T, double> || std::is_same_v<T, std::uint64_t>) {
    out << '=' << value;
  }
  if constexpr (std::is_same_v<T, std::vector<int>> || std::is_same_v<T, std::vector<double>>) {
    // The first element brings the equals sign and the later ones a comma: 2, 5 and 10 become
    // "=2,5,10".
    for (std::size_t i = 0; i < value.size(); ++i) out << (i == 0 ? "=" : ",") << value[i];
  }
}

// "error: MESSAGE", or the command tail in brackets and each field that differs
// from a command line of no words.
std::string Described(const ParsedCommandLine& parsed) {
  // The exit status goes into the text, so a row checks it together with the message.
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    return "error " + std::to_string(error->exit_status) + ": " + error->message;
  }
  const CommandLine& l = std::get<CommandLine>(parsed);
  // The defaults come from the type itself, so the expected texts name only what the words
  // changed.
  const CommandLine d;
  std::ostringstream out;
  // 17 significant digits tell any two doubles apart, where the stream's usual 6 could let a
  // slightly wrong value pass. 12.5 and 0.001 still come out short, as trailing zeros are dropped.
  out.precision(17);
  // The brackets make an empty tail and outer blanks visible: {"  /2", ""} gives "[  /2 ]", its
  // last blank being the one that joins the empty word.
  out << '[' << l.command_tail << ']';
  // The order of these calls is the order in the expected texts, whatever the order of the words:
  // --note -x --site --sim reads "site=--sim note=-x". Moving a call breaks rows that show its
  // field next to others.
  Field(out, "device", l.device, d.device);
  Field(out, "ignore-dsr", l.ignore_dsr, d.ignore_dsr);
  Field(out, "sim", l.sim, d.sim);
  Field(out, "channel", l.channel, d.channel);
  Field(out, "station", l.station, d.station);
  Field(out, "peer", l.peer, d.peer);
  Field(out, "loss", l.loss_percent, d.loss_percent);
  Field(out, "bit-errors", l.bit_error_rate, d.bit_error_rate);
  Field(out, "seed", l.seed, d.seed);
  Field(out, "monitor", l.monitor, d.monitor);
  Field(out, "log", l.log_file, d.log_file);
  Field(out, "list-ports", l.list_ports, d.list_ports);
  // --test switches this on as well, so the row with --test 50 shows "summary" though none of its
  // words is --summary.
  Field(out, "summary", l.summary, d.summary);
  Field(out, "test", l.test_count, d.test_count);
  Field(out, "test-length", l.test_length, d.test_length);
  Field(out, "test-gap", l.test_gap_seconds, d.test_gap_seconds);
  Field(out, "pass", l.pass_percent, d.pass_percent);
  Field(out, "json", l.json_file, d.json_file);
  Field(out, "site", l.site, d.site);
  Field(out, "note", l.note, d.note);
  Field(out, "no-screen", l.no_screen, d.no_screen);
  Field(out, "answer", l.answer, d.answer);
  Field(out, "help", l.help, d.help);
  Field(out, "version", l.version, d.version);
  if (l.report) {
    const CommandLine::Report& r = *l.report;
    // The log is written without a name and even when it is empty, which gives the two blanks in
    // "report  help".
    out << " report " << r.log;
    // The defaults are spelled out here and not taken from a Report, so a default changed in that
    // type would show up in the rows.
    Field(out, "output", r.output, std::optional<std::string>());
    // One choice written as two flags: at most one of json and csv appears, and neither when the
    // format is left alone.
    Field(out, "json", r.format == CommandLine::Report::kJson, false);
    Field(out, "csv", r.format == CommandLine::Report::kCsv, false);
    // 0 means that no --max-size was given; the option takes 1 to 1048576, so a given size cannot
    // be mistaken for it.
    Field(out, "max-size", r.max_mib, std::uint64_t{0});
    Field(out, "help", r.help, false);
  }
  if (l.study) {
    const StudyRequest& s = *l.study;
    const StudyRequest n;
    out << " study";
    // The first three can hold lists, but the rows accept a list of several values for only one of
    // them at a time.
    Field(out, "stations", s.stations, n.stations);
    Field(out, "loss", s.loss_percent, n.loss_percent);
    Field(out, "gap", s.gap_seconds, n.gap_seconds);
    Field(out, "messages", s.messages, n.messages);
    Field(out, "test-length", s.length, n.length);
    Field(out, "beacon", s.beacon, n.beacon);
    Field(out, "bit-errors", s.bit_error_rate, n.bit_error_rate);
    Field(out, "seed", s.seed, n.seed);
    Field(out, "duration", s.duration_seconds, n.duration_seconds);
    // A file name here, not a switch as in the report, so --json -x shows as "json=-x".
    Field(out, "json", s.json, n.json);
    Field(out, "o", s.html, n.html);
    Field(out, "log", s.log, n.log);
    Field(out, "jobs", s.jobs, n.jobs);
    Field(out, "help", s.help, n.help);
  }
  return out.str();
}

// How a refusal ends. Those of the report end like the terminal's; only the study points to its
// own help.
const std::string kSee = " (see linkchk --help)\n";
const std::string kSeeStudy = " (see linkchk study --help)\n";
// Has no hint or newline of its own; the rows add kSee behind it.
const std::string kFixed =
    " does not apply: the KM-450 runs at 1200 bit/s 8N1 without flow control, fixed; choose the "
    "port with /1 to /4 and its device with --device PATH";

struct Case {
  std::vector<std::string> args;
  // What Described() must return, compared whole, so a field that should not be set fails a row
  // just as a missing one does.
  std::string parsed;
};

// EXPECT and not ASSERT, so a wrong row does not hide the ones after it.
void Expect(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& word : c.args) joined += "[" + word + "]";
    EXPECT_EQ(Described(ParseCommandLine(c.args)), c.parsed) << joined;
  }
}

// The rows also fix which complaint wins. Another terminal's line setting beats an unknown option
// before it (--bogus --flow). An unknown option is refused when --help comes after it, but not
// when --help comes first. --help passes over bad values, while --list-ports still reports them.
// Of two bad values the first is told, yet of two options of another run it need not be: --pass 90
// --peer ack, with neither --test nor --sim, complains of --peer.
TEST(CommandLines, OfTheTerminal) {
  Expect({
      {{}, "[]"},
      {{"/1"}, "[/1]"},
      {{"/", "1"}, "[/ 1]"},
      {{"  /2", ""}, "[  /2 ]"},
      {{"x", "/3", "y"}, "[x /3 y]"},
      {{"-5", "-1e3", "-"}, "[-5 -1e3 -]"},
      {{"/1", "--", "--sim", "-x"}, "[/1 --sim -x]"},
      {{"--"}, "[]"},
      {{"report"},
       "error 2: linkchk: report needs the log to read: linkchk report LOG "
       "[-o FILE.html]" +
           kSee},
      {{"/1", "report"}, "[/1 report]"},
      {{"--sim", "--peer", "echo", "--station", "A@1", "--channel", "lab", "--loss", "12.5",
        "--bit-errors", "0.001", "--seed", "18446744073709551615", "/1"},
       "[/1] sim channel=lab station=A@1 peer=echo loss=12.5 bit-errors=0.001 "
       "seed=18446744073709551615"},
      {{"--device=/dev/ttyUSB0", "--ignore-dsr", "--log=a=b", "/2"},
       "[/2] device=/dev/ttyUSB0 ignore-dsr log=a=b"},
      {{"--note", "-x", "--site", "--sim", "/1"}, "[/1] site=--sim note=-x"},
      {{"--device", "-", "/1"}, "[/1] device=-"},
      {{"--test", "50", "--test-length", "127", "--test-gap", "0", "--pass", "92.5", "--json",
        "r.json", "--no-screen", "/1"},
       "[/1] summary test=50 test-length=127 test-gap=0 pass=92.5 json=r.json no-screen"},
      {{"--summary", "--answer", "ack", "/4"}, "[/4] summary answer=ack"},
      {{"--monitor", "--channel", "lab"}, "[] channel=lab monitor"},
      {{"--sim", "--sim", "--ignore-dsr", "--ignore-dsr", "/1"},
       "error 2: linkchk: "
       "--ignore-dsr is for a real serial device, not with --sim" +
           kSee},
      // --help and --version answer whatever the values are; --list-ports, whatever the run.
      {{"-h", "--peer", "x"}, "[] help"},
      {{"--help", "--loss", "x"}, "[] help"},
      {{"-V", "/9"}, "[/9] version"},
      {{"--version", "--help"}, "[] help version"},
      {{"--list-ports", "--peer", "ack"}, "[] peer=ack list-ports"},
      {{"--list-ports", "--loss", "x"},
       "error 2: linkchk: --loss: \"x\" is not a number from 0 to 100" + kSee},
      // Words that are not options.
      {{"--bogus", "/1"}, "error 2: linkchk: unknown option --bogus" + kSee},
      {{"--bogus", "--other", "/1"}, "error 2: linkchk: unknown option --bogus" + kSee},
      {{"-hV"}, "error 2: linkchk: unknown option -hV" + kSee},
      {{"---sim", "-!", "-0c", "[/1,x]"}, "[---sim -! -0c [/1,x]]"},
      {{"--sim=true", "/1"}, "error 2: linkchk: --sim takes no value" + kSee},
      {{"--device", "a", "--device=b", "/1"}, "error 2: linkchk: --device is given twice" + kSee},
      {{"--log=", "/1"}, "error 2: linkchk: --log needs the name of a file" + kSee},
      {{"--bogus=3"}, "error 2: linkchk: unknown option --bogus=3" + kSee},
      {{"-x"}, "error 2: linkchk: unknown option -x" + kSee},
      {{"-sim"}, "error 2: linkchk: unknown option -sim" + kSee},
      {{"-o", "x", "/1"}, "error 2: linkchk: unknown option -o" + kSee},
      {{"--csv"}, "error 2: linkchk: unknown option --csv" + kSee},
      {{"--help", "--bogus"}, "[] help"},
      {{"--bogus", "--help"}, "error 2: linkchk: unknown option --bogus" + kSee},
      {{"-b", "9600", "/1"}, "error 2: linkchk: -b" + kFixed + kSee},
      {{"/1", "-b9600"}, "error 2: linkchk: -b" + kFixed + kSee},
      {{"--baud=9600", "--bogus"}, "error 2: linkchk: --baud" + kFixed + kSee},
      {{"--bogus", "--flow"}, "error 2: linkchk: --flow" + kFixed + kSee},
      {{"-bx"}, "error 2: linkchk: unknown option -bx" + kSee},
      {{"--bauds"}, "error 2: linkchk: unknown option --bauds" + kSee},
      // Values.
      {{"--device"}, "error 2: linkchk: --device needs a value" + kSee},
      {{"/1", "--log"}, "error 2: linkchk: --log needs a value" + kSee},
      {{"--device", "", "/1"},
       "error 2: linkchk: --device needs the path of a serial device" + kSee},
      {{"--log", "", "/1"}, "error 2: linkchk: --log needs the name of a file" + kSee},
      {{"--site", "", "/1"}, "error 2: linkchk: --site needs a text" + kSee},
      {{"--sim", "--channel", "../x", "/1"},
       "error 2: linkchk: --channel: \"../x\" is not a name: use 1 to 64 of A-Z a-z 0-9 . _ - @, "
       "not starting with a dot" +
           kSee},
      {{"--sim", "--peer", "x", "/1"},
       "error 2: linkchk: --peer: \"x\" is neither ack nor echo" + kSee},
      {{"--sim", "--loss", "-5", "/1"},
       "error 2: linkchk: --loss: \"-5\" is not a number from 0 to 100" + kSee},
      {{"--sim", "--loss", "nan", "/1"},
       "error 2: linkchk: --loss: \"nan\" is not a number from 0 to 100" + kSee},
      {{"--sim", "--seed", "18446744073709551616", "/1"},
       "error 2: linkchk: --seed: \"18446744073709551616\" is not a whole number from 0 to "
       "18446744073709551615" +
           kSee},
      {{"--test", "0", "/1"},
       "error 2: linkchk: --test: \"0\" is not a whole number from 1 to 9999" + kSee},
      {{"--test", "5", "--test-gap", "3601", "/1"},
       "error 2: linkchk: --test-gap: \"3601\" is not a number from 0 to 3600" + kSee},
      // Of two bad values the first is told.
      {{"--test", "0", "--device", "", "/1"},
       "error 2: linkchk: --test: \"0\" is not a whole number from 1 to 9999" + kSee},
      // Options of another run.
      {{"--peer", "ack", "/1"},
       "error 2: linkchk: --peer is an option of the simulator: add --sim" + kSee},
      {{"--channel", "x", "/1"},
       "error 2: linkchk: --channel is an option of the simulator: add --sim or --monitor" + kSee},
      {{"--sim", "--device", "/dev/x", "/1"},
       "error 2: linkchk: --device is for a real serial device, not with --sim" + kSee},
      {{"--monitor", "--ignore-dsr"},
       "error 2: linkchk: --ignore-dsr cannot be used with --monitor" + kSee},
      {{"--monitor", "--loss", "5"},
       "error 2: linkchk: --loss cannot be used with --monitor" + kSee},
      {{"--monitor", "--summary"},
       "error 2: linkchk: --summary cannot be used with --monitor" + kSee},
      {{"--pass", "90", "/1"},
       "error 2: linkchk: --pass is an option of a test run: add --test N" + kSee},
      {{"--no-screen", "--pass", "90", "--peer", "ack", "/1"},
       "error 2: linkchk: --peer is an option of the simulator: add --sim" + kSee},
      {{"--answer", "echo", "--test", "5", "/1"},
       "error 2: linkchk: --answer and --test: a station either answers or tests, run one of each" +
           kSee},
      {{"--monitor", "/1"}, "error 2: linkchk: --monitor takes no port switch (\"/1\")" + kSee},
  });
}

// Options may stand before or after the log. The word after -o is its value even with a dash in
// front, as in "-o -y", and after "--" a word such as "-5.log" is the log. An empty second word
// still counts as a second log.
TEST(CommandLines, OfTheReport) {
  // Shared by two rows: naming an output file does not make up for the missing log.
  const std::string no_log =
      "error 2: linkchk: report needs the log to read: linkchk report LOG [-o FILE.html]" + kSee;
  Expect({
      {{"report", "run.log"}, "[] report run.log"},
      {{"report", "-o", "x.html", "run.log"}, "[] report run.log output=x.html"},
      {{"report", "run.log", "--output", "-"}, "[] report run.log output=-"},
      {{"report", "run.log", "-o", "-y"}, "[] report run.log output=-y"},
      {{"report", "run.log", "--json", "--max-size", "5"}, "[] report run.log json max-size=5"},
      {{"report", "--csv", "run.log"}, "[] report run.log csv"},
      {{"report", "-"}, "[] report -"},
      {{"report", "--help"}, "[] report  help"},
      {{"report", "run.log", "-h", "-x"}, "[] report run.log help"},
      {{"report"}, no_log},
      {{"report", "-o", "x.html"}, no_log},
      {{"report", "a.log", "b.log"}, "error 2: linkchk: report takes one log (\"b.log\")" + kSee},
      {{"report", "a.log", ""}, "error 2: linkchk: report takes one log (\"\")" + kSee},
      {{"report", "--output=x.html", "--max-size=9", "--", "-5.log"},
       "[] report -5.log output=x.html max-size=9"},
      {{"report", "a.log", "--json=x"}, "error 2: linkchk: report: --json takes no value" + kSee},
      {{"report", "a.log", "--json", "--json"},
       "error 2: linkchk: report: --json and --csv exclude each other" + kSee},
      {{"report", "a.log", "-o"},
       "error 2: linkchk: report: -o needs the name of the HTML file" + kSee},
      {{"report", "a.log", "--output", ""},
       "error 2: linkchk: report: --output needs the name of the HTML file" + kSee},
      {{"report", "a.log", "--max-size"},
       "error 2: linkchk: report: --max-size needs a number" + kSee},
      {{"report", "a.log", "--max-size", "0"},
       "error 2: linkchk: --max-size: \"0\" is not a whole number from 1 to 1048576" + kSee},
      {{"report", "a.log", "--json", "--csv"},
       "error 2: linkchk: report: --json and --csv exclude each other" + kSee},
      {{"report", "a.log", "--bogus"}, "error 2: linkchk: report: unknown option --bogus" + kSee},
      {{"report", "a.log", "-b"}, "error 2: linkchk: report: unknown option -b" + kSee},
      {{"report", "a.log", "--sim"}, "error 2: linkchk: report: unknown option --sim" + kSee},
      {{"report", "--bogus", "--help"}, "error 2: linkchk: report: unknown option --bogus" + kSee},
  });
}

// A study takes no plain words, so "/1" is refused as an unknown option. A repeated option
// replaces the earlier value, lists included: 2,3 and then 4,5 leaves 4,5, where the terminal
// refuses a second --device. Lists are checked piece by piece, so "2,,5" fails on the empty text
// between the commas and "1,x" on the x. Two lists are refused even when each is good, and
// --beacon rules out a list of gaps because such stations send no messages.
TEST(CommandLines, OfTheStudy) {
  Expect({
      {{"study"}, "[] study"},
      {{"study",
        "--stations",
        "2,5,10",
        "--loss=10",
        "--gap",
        "0.5",
        "--messages",
        "9999",
        "--test-length",
        "127",
        "--bit-errors",
        "1",
        "--seed",
        "18446744073709551615",
        "--duration",
        "864000",
        "--json",
        "s.json",
        "-o",
        "s.html",
        "--log",
        "s.log",
        "--jobs",
        "64"},
       "[] study stations=2,5,10 loss=10 gap=0.5 messages=9999 test-length=127 bit-errors=1 "
       "seed=18446744073709551615 duration=864000 json=s.json o=s.html log=s.log jobs=64"},
      {{"study", "--beacon", "--loss", "0,10,20"}, "[] study loss=0,10,20 beacon"},
      {{"study", "--json", "-x"}, "[] study json=-x"},
      {{"study", "--"}, "[] study"},
      {{"study", "--loss", "1", "--loss", "2"}, "[] study loss=2"},
      {{"study", "--stations", "2,3", "--stations", "4,5"}, "[] study stations=4,5"},
      {{"study", "-h"}, "[] study help"},
      {{"study", "--help", "--bogus"}, "[] study help"},
      {{"study", "--bogus"}, "error 2: linkchk: study: unknown option --bogus" + kSeeStudy},
      {{"study", "/1"}, "error 2: linkchk: study: unknown option /1" + kSeeStudy},
      {{"study", "--bogus=1"}, "error 2: linkchk: study: unknown option --bogus=1" + kSeeStudy},
      {{"study", "--bogus", "--help"},
       "error 2: linkchk: study: unknown option --bogus" + kSeeStudy},
      {{"study", "--beacon=x"}, "error 2: linkchk: study: --beacon takes no value" + kSeeStudy},
      {{"study", "--json"}, "error 2: linkchk: study: --json needs a value" + kSeeStudy},
      {{"study", "-o", ""}, "error 2: linkchk: study: -o needs the name of a file" + kSeeStudy},
      {{"study", "--stations", "0"},
       "error 2: linkchk: study: --stations: \"0\" is not a whole number from 1 to 100 (or a "
       "list of them, with commas)" +
           kSeeStudy},
      {{"study", "--stations", "2,,5"},
       "error 2: linkchk: study: --stations: \"\" is not a whole number from 1 to 100 (or a list "
       "of them, with commas)" +
           kSeeStudy},
      {{"study", "--gap", "1,x"},
       "error 2: linkchk: study: --gap: \"x\" is not a number from 0 to 3600 (or a list of them, "
       "with commas)" +
           kSeeStudy},
      {{"study", "--messages", "2.5"},
       "error 2: linkchk: study: --messages: \"2.5\" is not a whole number from 1 to 9999" +
           kSeeStudy},
      {{"study", "--seed", "-1"},
       "error 2: linkchk: study: --seed: \"-1\" is not a whole number from 0 to "
       "18446744073709551615" +
           kSeeStudy},
      {{"study", "--duration", "0.5"},
       "error 2: linkchk: study: --duration: \"0.5\" is not a number from 1 to 864000" + kSeeStudy},
      {{"study", "--stations", "2,3", "--loss", "0,10"},
       "error 2: linkchk: study: a sweep varies one value, but --stations and --loss both have "
       "lists" +
           kSeeStudy},
      {{"study", "--beacon", "--gap", "1,2"},
       "error 2: linkchk: study: --beacon stations send no messages, so --gap cannot be swept" +
           kSeeStudy},
  });
}

}  // namespace
}  // namespace app
