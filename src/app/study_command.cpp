/*
 * Reads the words after "study" into a StudyRequest, driven by one table of options. ParseStudy
 * looks each word up in StudyOptions, takes a value from after "=" or from the next word, lets
 * Values check numbers against the option's kind and range, and has the row's store function write
 * the result over the default. The first fault ends the parse with its message; the rules that
 * span several options wait until the words are all read. StudyHelpText and StudyOptionNames walk
 * the same table, so a new row reaches the parser, the help and the completion together.
 */
#include "app/study_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include "app/number_text.h"

namespace app {

namespace {

// Keeps empty items: "2,,5" gives three and an empty text gives one, so a list option has at least
// one item to check.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> items;
  for (std::size_t at = 0;;) {
    const auto comma = text.find(',', at);
    items.push_back(text.substr(at, comma - at));
    if (comma == std::string_view::npos) return items;
    at = comma + 1;
  }
}

enum class Kind { kFlag, kWhole, kNumber, kWholeList, kNumberList, kFile };

// Both bounds are inclusive and hold for each item of a list; flags and files leave them unused.
struct StudyOption {
  std::string_view name;
  std::string_view value_name;
  std::string_view help;
  Kind kind;
  double low = 0;
  double high = 0;
  // Sets the field from the checked values (one, or the list's).
  std::function<void(StudyRequest&, const std::vector<double>&, const std::string&)> store;
};

const std::vector<StudyOption>& StudyOptions() {
  using V = const std::vector<double>&;
  using T = const std::string&;
  // Built once and kept until the program ends, so iterators and string views into it stay valid.
  // The order of the rows is the order of the help.
  static const std::vector<StudyOption> options = {
      {"--stations", "N[,N...]", "stations on the channel (1 to 100, default 2)", Kind::kWholeList,
       1, 100,
       [](StudyRequest& r, V v, T) {
         r.stations.clear();
         for (double n : v) r.stations.push_back(static_cast<int>(n));
       }},
      {"--messages", "M", "test messages each station sends (1 to 9999, default 20)", Kind::kWhole,
       1, 9999, [](StudyRequest& r, V v, T) { r.messages = static_cast<int>(v[0]); }},
      {"--test-length", "L", "characters of fixed text in each (1 to 127, default 40)",
       Kind::kWhole, 1, 127, [](StudyRequest& r, V v, T) { r.length = static_cast<int>(v[0]); }},
      {"--gap", "S[,S...]", "mean seconds between a station's messages (default 30)",
       Kind::kNumberList, 0, 3600, [](StudyRequest& r, V v, T) { r.gap_seconds = v; }},
      {"--beacon", "", "beacon stations instead of test messages", Kind::kFlag, 0, 0,
       [](StudyRequest& r, V, T) { r.beacon = true; }},
      {"--loss", "P[,P...]", "percent of transmissions each station loses (default 0)",
       Kind::kNumberList, 0, 100, [](StudyRequest& r, V v, T) { r.loss_percent = v; }},
      {"--bit-errors", "RATE", "flip each bit received with probability RATE (0 to 1)",
       Kind::kNumber, 0, 1, [](StudyRequest& r, V v, T) { r.bit_error_rate = v[0]; }},
      {"--seed", "N", "seed of every random draw of the study (default 1)", Kind::kWhole, 0,
       static_cast<double>(std::numeric_limits<std::uint64_t>::max()),
       [](StudyRequest&, V, T) {}},  // read as text: a double cannot hold every seed
      {"--duration", "S", "simulated seconds at most, for each point (default 3600)", Kind::kNumber,
       1, 864000, [](StudyRequest& r, V v, T) { r.duration_seconds = v[0]; }},
      {"--json", "FILE", "write the figures as JSON to FILE", Kind::kFile, 0, 0,
       [](StudyRequest& r, V, T text) { r.json = text; }},
      {"-o", "FILE.html", "write the study's page to FILE.html", Kind::kFile, 0, 0,
       [](StudyRequest& r, V, T text) { r.html = text; }},
      {"--log", "FILE", "write every station's log to FILE (lines after @STATION)", Kind::kFile, 0,
       0, [](StudyRequest& r, V, T text) { r.log = text; }},
      {"--jobs", "N", "sweep points run at once (default: one a processor)", Kind::kWhole, 1, 64,
       [](StudyRequest& r, V v, T) { r.jobs = static_cast<int>(v[0]); }},
  };
  return options;
}

// A bound as a whole number. The largest seed's double is 2^64, one past what
// a std::uint64_t holds, so converting it back would be undefined.
std::string Bound(double bound) {
  constexpr double kPastTop = 18446744073709551616.0;  // 2^64
  if (bound >= kPastTop) return std::to_string(std::numeric_limits<std::uint64_t>::max());
  // Cuts off a fraction, which no bound in the table has.
  return std::to_string(static_cast<std::uint64_t>(bound));
}

// Checks `text` by the option's kind: the values, or what is wrong.
std::variant<std::vector<double>, std::string> Values(const StudyOption& option,
                                                      const std::string& text) {
  const std::string name(option.name);
  const bool list = option.kind == Kind::kWholeList || option.kind == Kind::kNumberList;
  const bool whole = option.kind == Kind::kWhole || option.kind == Kind::kWholeList;
  const std::string range = (whole ? "a whole number from " : "a number from ") +
                            Bound(option.low) + " to " + Bound(option.high);
  std::vector<double> values;
  // A value that is not a list is one item, commas and all: "--messages 2,5" is parsed as the
  // single text "2,5".
  for (std::string_view item : list ? Split(text) : std::vector<std::string_view>{text}) {
    std::optional<double> value;
    if (whole) {
      // A double holds every whole number only up to 2^53. That covers the other ranges, while a
      // larger seed may be rounded here and serves just for the range check.
      if (const auto n = ParseWhole(item)) value = static_cast<double>(*n);
    } else {
      value = ParseNumber(item);
    }
    if (!value || *value < option.low || *value > option.high) {
      return "study: " + name + ": \"" + std::string(item) + "\" is not " + range +
             (list ? " (or a list of them, with commas)" : "");
    }
    values.push_back(*value);
  }
  return values;
}

}  // namespace

std::variant<StudyRequest, std::string> ParseStudy(const std::vector<std::string>& words) {
  StudyRequest request;
  std::vector<std::string> lists;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    // Words before this one have been checked already; those after it are not looked at. Behind an
    // option that takes a value, as in "--json --help", the word is that option's value and does
    // not get here.
    if (word == "-h" || word == "--help") {
      request.help = true;
      return request;
    }
    std::optional<std::string> text;
    // "--gap=10,20" becomes the word "--gap" and the text "10,20". The short form has no such
    // split: "-o=x" stays whole and is an unknown option.
    if (const auto eq = word.find('='); word.starts_with("--") && eq != std::string::npos) {
      text = word.substr(eq + 1);
      word.resize(eq);
    }
    const auto& options = StudyOptions();
    const auto option = std::ranges::find(options, word, &StudyOption::name);
    if (option == options.end()) return "study: unknown option " + words[i];
    if (option->kind == Kind::kFlag) {
      if (text) return "study: " + word + " takes no value";
      option->store(request, {}, {});
      continue;
    }
    if (!text) {
      if (i + 1 == words.size()) return "study: " + word + " needs a value";
      text = words[++i];
    }
    if (option->kind == Kind::kFile) {
      if (text->empty()) return "study: " + word + " needs the name of a file";
      option->store(request, {}, *text);
      continue;
    }
    auto values = Values(*option, *text);
    if (auto* error = std::get_if<std::string>(&values)) return *error;
    const auto& checked = std::get<std::vector<double>>(values);
    // A list of one item is no sweep. A name is entered once, so "--loss 1,2 --loss 3,4" counts as
    // one sweep, with the later values kept.
    if (checked.size() > 1 && std::ranges::find(lists, word) == lists.end()) lists.push_back(word);
    // Values has just parsed this same text, so there is a result to dereference. All 64 bits of
    // the seed come from here, as the row's store does nothing.
    if (word == "--seed") request.seed = *ParseWhole(*text);
    option->store(request, checked, *text);
  }
  // With three lists, the first two to appear are named.
  if (lists.size() > 1) {
    return "study: a sweep varies one value, but " + lists[0] + " and " + lists[1] +
           " both have lists";
  }
  // A single --gap value is accepted with --beacon; only a list of them is refused.
  if (request.beacon && std::ranges::find(lists, "--gap") != lists.end()) {
    return "study: --beacon stations send no messages, so --gap cannot be swept";
  }
  return request;
}

std::vector<StudyOptionName> StudyOptionNames() {
  std::vector<StudyOptionName> names;
  for (const StudyOption& option : StudyOptions()) {
    names.push_back({option.name, option.kind != Kind::kFlag, option.kind == Kind::kFile});
  }
  return names;
}

std::string StudyHelpText() {
  std::string text =
      "Usage: linkchk study [OPTIONS]\n"
      "A channel of complete stations on simulated time, each sending test messages in\n"
      "Filtered mode; one of --stations, --loss and --gap may be a list: a sweep.\n"
      "\n"
      "Options:\n";
  for (const StudyOption& option : StudyOptions()) {
    std::string names = std::string(option.name);
    if (!option.value_name.empty()) names.append(" ").append(option.value_name);
    // Lines the help texts up at column 26, counted from 0: "--beacon" has 8 characters and gets
    // 16 spaces. Names of 22 characters or more get two.
    text += "  " + names + std::string(names.size() < 22 ? 24 - names.size() : 2, ' ');
    text += std::string(option.help) + "\n";
  }
  return text +
         "\n"
         "Example:\n"
         "  linkchk study --stations 2,5,10,20,50 --loss 10 --json study.json -o study.html\n";
}

}  // namespace app
