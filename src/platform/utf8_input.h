#pragma once
// Characters from the bytes a UTF-8 terminal sends, read by read() in whatever
// pieces they come: a sequence cut between two reads is kept for the next.
// Bytes that are no character are dropped, each alone, and what follows them
// is read as usual: a stray continuation byte, a lead byte not followed by
// its continuations, a byte that never occurs (0xC0, 0xC1, 0xF5-0xFF), an overlong
// form, a surrogate, a code beyond U+10FFFF.

#include <string>
#include <string_view>

namespace platform {

class Utf8Input {
 public:
  // Appends to `out` every character that `bytes` complete.
  void Decode(std::string_view bytes, std::u32string& out);

  // Part of a sequence is waiting for its rest.
  bool Partial() const { return needed_ > 0; }

 private:
  char32_t code_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  // The bounds of the byte after the lead: tighter after E0, ED, F0 and F4.
  unsigned lowest_ = 0x80;
  unsigned highest_ = 0xBF;
  bool second_ = false;
};

}  // namespace platform
