#include "platform/posix/terminfo.h"

#include <term.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace posix {

namespace {

void AppendWithoutPadding(std::string& out, const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
}

}  // namespace

bool LoadTerminfo(int fd) {
  int status = 0;
  // The status asked for: setupterm then reports an unknown type, and prints nothing.
  return setupterm(nullptr, fd, &status) == 0;  // OK, in curses.h
}

void UnloadTerminfo() {
  if (cur_term != nullptr) del_curterm(cur_term);
}

std::string TerminfoString(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  AppendWithoutPadding(out, value);
  return out;
}

int TerminfoNumber(const char* name) {
  const int value = tigetnum(name);
  return value >= 0 ? value : -1;
}

bool TerminfoFlag(const char* name) {
  return tigetflag(name) > 0;
}

void AppendTerminfo(std::string& out, const std::string& capability, int first, int second) {
  if (capability.empty()) return;
  // The cursor move of nearly every terminal today, made without tiparm, which
  // parses the capability anew each time, and a full paint moves the cursor on
  // every row.
  constexpr std::string_view kAnsiMove = "\x1b[%i%p1%d;%p2%dH";
  if (capability == kAnsiMove && first >= 0 && second >= 0) {
    char digits[24];
    out += "\x1b[";
    out.append(digits, std::to_chars(digits, digits + sizeof digits, first + 1).ptr);
    out += ';';
    out.append(digits, std::to_chars(digits, digits + sizeof digits, second + 1).ptr);
    out += 'H';
    return;
  }
  AppendWithoutPadding(out, tiparm(capability.c_str(), first, second));
}

}  // namespace posix
