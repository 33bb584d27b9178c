#pragma once
// The words of a command line read against the option table without CLI11, for
// the lines every start has: option names written whole, each value in the word
// after its name, every other word a word of the command tail. Building CLI11's
// parser for 28 options is a tenth of a start. Whatever such a line means,
// CLI11 reads it the same way; any other line is left to CLI11 (nullopt).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace app {

// One option of the table as the words gave it.
struct GivenOption {
  bool present = false;
  bool flag = false;  // a flag's value
  std::string text;   // an option's value
};

struct PlainWords {
  std::vector<GivenOption> given;  // by the option's place in the table
  std::vector<std::string> tail;   // the words that are no option
};

// nullopt for a line CLI11 must read: a word that starts with '-' and is not the
// long name of one of `options` (a short name, "--", "--name=value", "-5"), a value
// that starts with '-' or is missing, an empty word, an option given twice, a
// word of the tail in brackets ("[a,b]", which CLI11 takes for a list).
// Options of `skipped` run are not names here.
std::optional<PlainWords> ReadPlainWords(std::span<const Option> options, OptionRun skipped,
                                         const std::vector<std::string>& args);

}  // namespace app
