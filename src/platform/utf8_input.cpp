#include "platform/utf8_input.h"

namespace platform {

void Utf8Input::Decode(std::string_view bytes, std::u32string& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (needed_ > 0) {
      const unsigned low = second_ ? lowest_ : 0x80;
      const unsigned high = second_ ? highest_ : 0xBF;
      if (byte >= low && byte <= high) {
        code_ = (code_ << 6) | (byte & 0x3Fu);
        second_ = false;
        if (--needed_ == 0) out += code_;
        continue;
      }
      // The sequence broke off: what came of it is dropped, this byte read afresh.
      needed_ = 0;
    }
    second_ = true;
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (byte < 0x80) {
      out += static_cast<char32_t>(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      code_ = byte & 0x1Fu;
      needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      code_ = byte & 0x0Fu;
      needed_ = 2;
      if (byte == 0xE0) lowest_ = 0xA0;   // overlong below
      if (byte == 0xED) highest_ = 0x9F;  // surrogates above
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      code_ = byte & 0x07u;
      needed_ = 3;
      if (byte == 0xF0) lowest_ = 0x90;   // overlong below
      if (byte == 0xF4) highest_ = 0x8F;  // beyond U+10FFFF above
    }
    // Anything else (continuation bytes alone, 0xC0, 0xC1, 0xF5-0xFF) is no character.
  }
}

}  // namespace platform
