#pragma once
// The terminal's description (its terminfo entry, through ncurses' tinfo), read
// once with setupterm and asked by name. term.h's many short macros stay in
// terminfo.cpp.

#include <string>

namespace posix {

// Reads the entry of $TERM for terminal `fd`. False when the type is not known
// (or TERM is not set).
bool LoadTerminfo(int fd);
// Frees what LoadTerminfo read; the functions below then know no terminal.
void UnloadTerminfo();

// A string capability without the delays ("$<5>") a terminal of the past
// wanted: a terminal emulator needs none, and written as they are they would
// show. Empty where the terminal has none.
std::string TerminfoString(const char* name);
// A number capability; -1 where the terminal has none.
int TerminfoNumber(const char* name);
bool TerminfoFlag(const char* name);

// Appends `capability` with its parameters put in, without delays; nothing for
// an empty capability.
void AppendTerminfo(std::string& out, const std::string& capability, int first, int second = 0);

}  // namespace posix
