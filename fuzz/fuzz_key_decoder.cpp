// The key decoder on arbitrary event streams: every key it gives is one
// character, code 0 and a scan code, or the key of no PC code, it never gives more keys than it was
// fed events, and whatever came before, it is back on the ground afterwards (a
// plain 'a' is the key 'a', a lone Escape the Escape key).
//
// Input, byte by byte: 0xFF nothing more was waiting (Timeout), 0xFC the next
// byte's milliseconds pass and nothing more was waiting then (Idle, on the
// decoder's 25 ms escape delay), 0xFE the key of the next byte (modulo the
// number of keys), 0xFD a character whose code point is the next three bytes,
// anything else that character. Every event comes at the moment reached.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

namespace {

using platform::KeyDecoder;
using platform::TerminalEvent;
using platform::TerminalKey;

using fuzz::Check;

// Takes every decoded key, checking its shape; returns how many there were.
std::size_t Drain(KeyDecoder& decoder, std::string* last = nullptr) {
  std::size_t count = 0;
  while (decoder.HasKey()) {
    const std::string key = decoder.TakeKey();
    Check(key.size() == 1 || (key.size() == 2 && key[0] == '\0' &&
                              (key[1] != '\0' || key == platform::keys::kNoPcKey)),
          "a key is one character, code 0 and a scan code, or the key of no PC code");
    if (last) *last = key;
    ++count;
  }
  Check(decoder.TakeKey().empty(), "no key when HasKey() is false");
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr int kKeyCount = static_cast<int>(TerminalKey::kOther) + 1;
  KeyDecoder decoder(std::chrono::milliseconds(25));
  platform::TimePoint now{};
  std::size_t events = 0;
  std::size_t keys = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b == 0xFF) {
      decoder.Timeout();
    } else if (b == 0xFC && i + 1 < size) {
      now += std::chrono::milliseconds(data[++i]);
      decoder.Idle(now);
      Check(decoder.Deadline() > now, "nothing left to resolve when idle");
    } else if (b == 0xFE && i + 1 < size) {
      decoder.Add(TerminalEvent::Key(static_cast<TerminalKey>(data[++i] % kKeyCount)), now);
    } else if (b == 0xFD && i + 3 < size) {
      const char32_t c = (char32_t{data[i + 1]} << 16) | (char32_t{data[i + 2]} << 8) | data[i + 3];
      i += 3;
      decoder.Add(TerminalEvent::Character(c), now);
    } else {
      decoder.Add(TerminalEvent::Character(b), now);
    }
    ++events;
    // Taking keys now and then, as the keyboard does between passes.
    if (b % 7 == 0) keys += Drain(decoder);
  }
  // Past the delay and the late window: nothing waits any more.
  now += KeyDecoder::kLateWindow + std::chrono::seconds(1);
  decoder.Idle(now);
  Check(decoder.Deadline() == platform::kNever, "back on the ground in time");
  decoder.Timeout();
  keys += Drain(decoder);
  Check(keys <= events + 1, "at most one key an event");

  std::string last;
  decoder.Add(TerminalEvent::Character('a'));
  decoder.Timeout();
  Check(Drain(decoder, &last) == 1 && last == "a", "a plain 'a' after anything");
  decoder.Add(TerminalEvent::Character(0x1B));
  decoder.Timeout();
  Check(Drain(decoder, &last) == 1 && last == "\x1b", "a lone Escape after anything");
  return 0;
}
