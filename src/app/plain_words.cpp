/*
 * Places the words of a command line in one pass, each as an option, the value after one, or a
 * tail word, and gives up at the first it cannot place, so no half-read line reaches the caller.
 */
#include "app/plain_words.h"

namespace app {

std::optional<PlainWords> ReadPlainWords(std::span<const Option> options, OptionRun skipped,
                                         const std::vector<std::string>& args) {
  PlainWords words;
  words.given.resize(options.size());
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& word = args[at];
    if (word.empty()) return std::nullopt;
    if (word[0] != '-') {
      // CLI11 splits "[a,b]" at its commas into words of the tail.
      if (word.front() == '[' && word.back() == ']') return std::nullopt;
      words.tail.push_back(word);
      continue;
    }
    std::size_t index = 0;
    while (index < options.size() &&
           (options[index].run == skipped || options[index].long_name != word)) {
      ++index;
    }
    if (index == options.size()) return std::nullopt;
    GivenOption& given = words.given[index];
    if (given.present) return std::nullopt;
    given.present = true;
    if (options[index].kind == ValueKind::kFlag) {
      given.flag = true;
      continue;
    }
    if (at + 1 == args.size() || args[at + 1].empty() || args[at + 1][0] == '-') {
      return std::nullopt;
    }
    // Steps past the value, so the loop does not take it for a tail word: in `--log run.txt`, `at`
    // ends on run.txt.
    given.text = args[++at];
  }
  return words;
}

}  // namespace app
