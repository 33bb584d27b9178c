// linkchk_completion FILE: writes linkchk's bash completion to FILE. The build
// runs it, so the completion is made from the table of options itself and an
// option added there cannot be left out of it.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "control/control.h"

namespace {

// The bash that does not depend on the table; @NAME@ marks what does. It needs
// no helper of the bash-completion package, so it also works without it.
constexpr std::string_view kTemplate =
    R"(# bash completion for linkchk, made by the build from the program's table of
# options (src/app/command_line.cpp): change that table, not this file.

# Files, and a directory as a step on the way to one.
_linkchk_files() {
  compopt -o filenames 2> /dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

# Serial devices: /dev/tty* but the consoles and the terminal itself, and the
# stable names in /dev/serial/by-id ($LINKCHK_SERIAL_BY_ID, as for
# --list-ports); once a path is begun, any file.
_linkchk_devices() {
  local path
  if [[ -z $cur ]]; then
    compopt -o filenames 2> /dev/null
    for path in /dev/tty?* "${LINKCHK_SERIAL_BY_ID:-/dev/serial/by-id}"/*; do
      if [[ -e $path && ! $path =~ ^/dev/tty[0-9]+$ ]]; then COMPREPLY+=("$path"); fi
    done
  fi
  ((${#COMPREPLY[@]})) || _linkchk_files
}

_linkchk() {
  local cur=${COMP_WORDS[COMP_CWORD]} end=$COMP_CWORD first=1 study=
  local names="@NAMES@" takes="@TAKES@"
  COMPREPLY=()
  # bash makes the "=" of "--log=FILE" a word of its own: the value is being
  # typed at it or after it, in place of the word at $end.
  if [[ $cur == = ]]; then
    cur=
  elif ((end > 1)) && [[ ${COMP_WORDS[end - 1]} == = ]]; then
    ((end--))
  fi
  if [[ ${COMP_WORDS[1]-} == report ]] && ((COMP_CWORD > 1)); then
    first=2 names="@REPORT_NAMES@" takes="@REPORT_TAKES@"
  elif [[ ${COMP_WORDS[1]-} == study ]] && ((COMP_CWORD > 1)); then
    first=2 names="@STUDY_NAMES@" takes="@STUDY_TAKES@" study=1
  fi
  # Which option's value is at $end, whether the report has its log, and
  # whether "--" has made the rest words of the command tail.
  local i word option='' log='' dashes=''
  for ((i = first; i < end; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == -- ]] && ((first == 1)); then
      dashes=1
      break
    elif [[ " $takes " == *" $word "* ]]; then
      ((i + 1 == end)) && option=$word
      ((++i))
      [[ ${COMP_WORDS[i]-} == = ]] && ((++i))
    elif [[ $word != -* ]]; then
      log=1
    fi
  done
  if [[ -n $option ]]; then
    case $option in
@VALUES@    esac
  elif [[ -n $dashes ]]; then
    mapfile -t COMPREPLY < <(compgen -W "@PORTS@" -- "$cur")
  elif ((first == 2)); then
    if [[ -n $log || -n $study || $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
    else
      _linkchk_files
    fi
  else
    ((end == 1)) && names+=" report study"
    mapfile -t COMPREPLY < <(compgen -W "$names @PORTS@" -- "$cur")
  fi
  return 0
}
complete -F _linkchk linkchk
)";

// Changes every occurrence of `mark` in place. The search goes on after the inserted text, so a
// `by` that contains `mark` is not expanded again and the loop ends. `mark` must not be empty: an
// empty one is found at every position.
void Replace(std::string& text, std::string_view mark, std::string_view by) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
    text.replace(at, mark.size(), by);
  }
}

// "-o --output", or "--sim".
std::string Names(const app::Option& option, std::string_view between) {
  // `between` goes in only when the option has both names, so an option with a single name gets no
  // stray separator. Script passes " " to make a word list and " | " to make a bash case pattern.
  std::string names(option.short_name);
  if (!names.empty() && !option.long_name.empty()) names += between;
  return names + std::string(option.long_name);
}

// `words` may hold several words, as "-o --output" does; the list is plain text that bash splits
// at the spaces.
void Append(std::string& list, const std::string& words) {
  if (!list.empty()) list += ' ';
  list += words;
}

// What bash offers for a value of `option`: nothing for a name or a number,
// which only the user knows.
std::string ValueCompletion(const app::Option& option) {
  // The returned text is a bash command that Script pastes into a case arm inside _linkchk, which
  // is why it can use that function's $cur.
  switch (option.kind) {
    case app::ValueKind::kDevicePath:
      return "_linkchk_devices";
    case app::ValueKind::kFilePath:
      return "_linkchk_files";
    case app::ValueKind::kPeerKind: {
      std::string kinds(option.value_name);  // "ack|echo", as --help shows them
      // compgen -W splits its list at blanks, so "ack|echo" has to become "ack echo" to be offered
      // as two words.
      Replace(kinds, "|", " ");
      return "mapfile -t COMPREPLY < <(compgen -W \"" + kinds + "\" -- \"$cur\")";
    }
    // Listed one by one without a default, so a compiler that warns about unhandled enumerators
    // can point out a kind added later.
    case app::ValueKind::kFlag:
    case app::ValueKind::kName:
    case app::ValueKind::kText:
    case app::ValueKind::kNumber:
    case app::ValueKind::kWholeNumber:
    case app::ValueKind::kWholeList:
    case app::ValueKind::kNumberList:
      break;
  }
  // Empty means no case arm. The option still goes into the takes list, so bash knows that the
  // next word is its value and offers nothing there.
  return "";
}

// Fills the template from the option table in two passes. The study options come second because
// they are checked against the case arms the first pass left in `values`.
std::string Script() {
  std::string names, takes, report_names, report_takes, values;
  for (const app::Option& option : app::Options()) {
    if (option.run == app::OptionRun::kStudy) continue;
    const bool report = option.run == app::OptionRun::kReport;
    const std::string words = Names(option, " ");
    Append(report ? report_names : names, words);
    // A flag is offered as a name but kept out of the takes lists: the bash loop skips the word
    // after anything listed there, as that option's value.
    if (option.kind == app::ValueKind::kFlag) continue;
    Append(report ? report_takes : takes, words);
    const std::string completion = ValueCompletion(option);
    if (!completion.empty()) {
      // One arm per option, such as "-o | --output) _linkchk_files ;;". The main command and the
      // report share this one case statement.
      values += "      " + Names(option, " | ") + ") " + completion + " ;;\n";
    }
  }
  // "linkchk study": its own options; a file's value as the others' (-o and
  // --log are cases already).
  std::string study_names = "-h --help", study_takes;
  for (const app::Option& option : app::Options()) {
    if (option.run != app::OptionRun::kStudy) continue;
    const std::string name = Names(option, " ");
    Append(study_names, name);
    if (option.kind == app::ValueKind::kFlag) continue;
    Append(study_takes, name);
    // bash runs the first arm that matches, so a second one for the same name would never be
    // reached. The name may stand last in a pattern, before ")", or first, before " |"; the
    // leading space keeps it from matching the tail of a longer name.
    if (option.kind == app::ValueKind::kFilePath &&
        values.find(" " + name + ")") == std::string::npos &&
        values.find(" " + name + " |") == std::string::npos) {
      values += "      " + name + ") _linkchk_files ;;\n";
    }
  }
  // The port switches startup takes, "/1" to "/4".
  std::string ports;
  // Tries "/0" to "/9" and keeps what MatchPortSwitch accepts, so the completion follows the
  // program's own test.
  for (char digit = '0'; digit <= '9'; ++digit) {
    // The braces make a string of these two characters; parentheses would mean 47 copies of the
    // digit, '/' being 47 in ASCII.
    const std::string port{'/', digit};
    if (control::MatchPortSwitch(port) != 0) Append(ports, port);
  }
  std::string script(kTemplate);
  // The order of these calls does not matter for the names: the marks include both @ signs, so
  // "@NAMES@" is not found inside "@REPORT_NAMES@".
  Replace(script, "@NAMES@", names);
  Replace(script, "@TAKES@", takes);
  Replace(script, "@REPORT_NAMES@", report_names);
  Replace(script, "@REPORT_TAKES@", report_takes);
  Replace(script, "@STUDY_NAMES@", study_names);
  Replace(script, "@STUDY_TAKES@", study_takes);
  // Each arm brings its own newline, which is why the mark shares a line with "esac" in the
  // template.
  Replace(script, "@VALUES@", values);
  Replace(script, "@PORTS@", ports);
  return script;
}

}  // namespace

// Exits with 2 for wrong usage and 1 when the file could not be written, so a build step that
// checks the status stops.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: linkchk_completion FILE (the bash completion to write)\n";
    return 2;
  }
  const std::string path = argv[1];
  // Cleared first so that a value left from earlier is not reported as the reason; the message
  // below leaves the reason out while this is still 0.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << Script();
  // Closed before the test because buffered text may reach the disk only here. A failed open,
  // write or close each leaves the stream in a failed state, so the one test covers all three.
  out.close();
  if (!out) {
    std::cerr << "linkchk_completion: cannot write " << path
              << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
    std::remove(path.c_str());  // no half a script for the install to take
    return 1;
  }
  return 0;
}
