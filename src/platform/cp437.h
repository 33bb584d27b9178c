#pragma once
// The PC character set (code page 437) as a terminal can show it.
//
// Every byte has a glyph, control codes included: 0x1B is an arrow, not an
// escape. So a byte that arrives on the line can only ever be drawn, never
// reach the user's terminal as a command.

#include <cstdint>
#include <optional>

namespace platform {

// The Unicode code point of the glyph the PC shows for `byte`. Never a control
// character; 0x00 is a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

// A printable ASCII character (0x20 to 0x7E) that stands in for the glyph of
// `byte` on terminals that cannot show Unicode: printable ASCII as itself,
// accented letters as their base letter, lines as - | +, the rest as '?' or '.'.
char Cp437ToAscii(std::uint8_t byte);

// The byte for a typed Unicode character: ASCII (controls included) as itself, a
// glyph of 0x80 to 0xFF as that byte. Glyphs of the control codes (a typed arrow
// '←' must not become Escape) and everything else give nothing.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

}  // namespace platform
