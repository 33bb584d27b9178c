/*
 * Picks the locale name that counts and searches it for UTF-8, working on the strings alone.
 */
#include "platform/posix/locale_name.h"

#include <algorithm>
#include <cctype>

namespace posix {

std::string_view CharacterLocaleName(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (name != nullptr && *name != '\0') return name;
  }
  return {};
}

// Only the name's letters are raised to upper case, so the words searched for must be upper case
// already: "de_DE.utf8" matches "UTF8".
bool NamesUtf8(std::string_view name) {
  auto contains = [name](std::string_view word) {
    return std::search(name.begin(), name.end(), word.begin(), word.end(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) == b;
           }) != name.end();
  };
  return contains("UTF-8") || contains("UTF8");
}

}  // namespace posix
