/*
 * Checks which of three locale settings names the character locale and whether that name stands
 * for UTF-8, then compares the C library's width for all 256 CP437 glyphs with the one cell the
 * painter assumes. The first test passes its strings straight in and leaves the environment alone;
 * the second switches the process's LC_CTYPE and puts it back.
 */
#include "platform/posix/locale_name.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "platform/cp437.h"

namespace {

TEST(LocaleName, TheFirstSetNameDecidesAndItsCharacterSetIsRead) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* name;
    bool utf8;
  };
  // What follows the dot decides, in any case and with or without the dash; a bare "UTF" has no
  // dot and does not count.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "", false},
      {nullptr, nullptr, "C.UTF-8", "C.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", "en_US.utf8", true},
      {nullptr, nullptr, "de_DE.Utf-8@euro", "de_DE.Utf-8@euro", true},
      {nullptr, "C", "en_US.UTF-8", "C", false},  // LC_CTYPE before LANG
      {"POSIX", "en_US.UTF-8", "en_US.UTF-8", "POSIX", false},
      {"", "", "fr_FR.UTF-8", "fr_FR.UTF-8", true},  // empty is not set
      {nullptr, nullptr, "en_US.ISO-8859-1", "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "en_US", "en_US", false},
      {nullptr, nullptr, "UTF", "UTF", false},
  };
  for (const Case& c : cases) {
    const std::string_view name = posix::CharacterLocaleName(c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(posix::NamesUtf8(name), c.utf8) << c.name;
  }
}

// The painter draws every glyph in one cell in a UTF-8 locale without asking
// the C library: its width tables must agree.
TEST(LocaleName, EveryGlyphIsOneCellWideInUtf8) {
  // A later setlocale call may overwrite the string it returned, so the name is copied before the
  // switch.
  const std::string kept = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int b = 0; b < 256; ++b) {
    const char32_t glyph = platform::Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << "byte " << b;
  }
  std::setlocale(LC_CTYPE, kept.c_str());
}

}  // namespace
