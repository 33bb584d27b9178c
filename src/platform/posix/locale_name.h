#pragma once
// Whether the user's locale is UTF-8, told by its name where the name says so.
//
// The program encodes what it draws and decodes what is typed itself, so a
// locale whose name says UTF-8 (as tmux reads it) needs nothing of the C
// library's locale: no locale files found and read at every start. Only for
// any other name is the C library asked (setlocale), whose character set then
// decides.

#include <string_view>

namespace posix {

// The name that sets the character type: LC_ALL, else LC_CTYPE, else LANG (the
// first set and not empty), as the C library reads them; empty for none.
std::string_view CharacterLocaleName(const char* lc_all, const char* lc_ctype, const char* lang);

// "UTF-8" or "UTF8" in the name, in any case.
bool NamesUtf8(std::string_view name);

}  // namespace posix
