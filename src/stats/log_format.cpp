/*
 * Writes and reads the text of a station's log. The formatters turn records, statistics and run
 * conditions into one line of text without its time, and ParseLogLine turns a complete line back
 * into a ParsedLine: it reads the time, picks a parser by the next word, and event lines branch
 * again on their own first words. Malformed text is reported as a kBad line with a reason, not as
 * an exception. Both directions share the same words and field names, so a change to one side
 * needs the matching change on the other.
 */
#include "stats/log_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

#include "stats/fixed_text.h"

namespace stats {

namespace {

// These words must stay in step with the list ParseSent accepts. The return after the switch also
// covers a value outside the enum.
const char* SendWord(SendClass kind) {
  switch (kind) {
    case SendClass::kFirst:
      return "first";
    case SendClass::kRetry:
      return "retry";
    case SendClass::kResend:
      return "resend";
    case SendClass::kUnknown:
      break;
  }
  return "unknown";
}

// The common form of the four event kinds that ParseSeqLength reads back: word "shown", sequence 7
// and length 12 give "shown seq=7 length=12".
std::string SeqLength(const char* word, const LogRecord& e) {
  return std::string(word) + " seq=" + std::to_string(e.sequence) +
         " length=" + std::to_string(e.length);
}

// Each word between blanks, in order, while `f` returns true; false when it
// stopped. No room is made for them: a report reads millions of lines.
template <typename F>
bool EachWord(std::string_view text, F&& f) {
  // Two blanks in a row yield an empty word, but a single trailing blank yields none: "a  b" gives
  // "a", "" and "b", while "a " gives just "a".
  std::size_t at = 0;
  while (at < text.size()) {
    // With no blank left, find returns npos, which min turns into the end of the text; at then
    // becomes size + 1 and the loop ends.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (!f(text.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}

// How many words a line has, and the first of them (an event line's meaning
// is in its first four).
struct Words {
  static constexpr std::size_t kKept = 4;
  // Views into the caller's text, which must outlive this object.
  std::string_view kept[kKept];
  std::size_t count = 0;

  explicit Words(std::string_view text) {
    EachWord(text, [this](std::string_view word) {
      if (count < kKept) kept[count] = word;
      // Counts on past the kept words, so a parser that compares size() with an exact number
      // refuses a line with extra words.
      ++count;
      return true;
    });
  }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  std::string_view operator[](std::size_t i) const {
    // An index beyond the kept words gives an empty view, as does a kept place the line did not
    // fill.
    return i < kKept ? kept[i] : std::string_view{};
  }
};

// The whole text must be one decimal number within low and high, both included. from_chars reports
// overflow as an error and stops early at "12x", so both end as nullopt.
std::optional<long long> Whole(std::string_view text, long long low, long long high) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// "key=value" with the key expected, or nullopt.
std::optional<std::string_view> Field(std::string_view word, std::string_view key) {
  // The size test comes first so that word[key.size()] exists. "seq" alone is refused here, while
  // "seq=" passes with an empty value that Whole then refuses.
  if (word.size() <= key.size() || !word.starts_with(key) || word[key.size()] != '=') {
    return std::nullopt;
  }
  return word.substr(key.size() + 1);
}

std::optional<long long> WholeField(std::string_view word, std::string_view key, long long low,
                                    long long high) {
  const auto value = Field(word, key);
  return value ? Whole(*value, low, high) : std::nullopt;
}

// The reason is a fixed text naming what the line lacks; the record keeps its defaults.
ParsedLine Bad(const char* why) {
  ParsedLine line;
  line.type = ParsedLine::Type::kBad;
  line.why = why;
  return line;
}

ParsedLine Of(RecordKind kind, TimePoint time) {
  ParsedLine line;
  line.type = ParsedLine::Type::kEvent;
  line.record.kind = kind;
  line.record.time = time;
  return line;
}

// "bytes=N: HH HH ..." with exactly N bytes; the bytes, or nullopt.
std::optional<std::string> HexBytes(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto count = WholeField(text.substr(0, colon), "bytes", 0, 1 << 20);
  if (!count) return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  // Each byte takes three characters, a blank and two digits, so "bytes=2: 0A FF" leaves 6 after
  // the colon. The exact length also keeps the reads in the loop inside the text.
  if (rest.size() != static_cast<std::size_t>(*count) * 3) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(*count));
  for (std::size_t i = 0; i < rest.size(); i += 3) {
    unsigned value = 0;
    const char* first = rest.data() + i + 1;
    const auto [end, error] = std::from_chars(first, first + 2, value, 16);
    // from_chars is content with a single digit, so the end must be compared too: "4G" stops after
    // the 4 and is refused.
    if (rest[i] != ' ' || error != std::errc{} || end != first + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

ParsedLine ParseTx(TimePoint time, std::string_view rest) {
  const Words words(rest);
  if (words.size() < 4) return Bad("tx line cut short");
  const auto lead = WholeField(words[0], "lead", 0, 1'000'000'000);
  const auto data = WholeField(words[1], "data", 0, 1'000'000'000);
  const auto tail = WholeField(words[2], "tail", 0, 1'000'000'000);
  // Searched in the text and not among the words, because the byte dump itself contains blanks.
  // The + 1 below drops the blank in front of "bytes=".
  const auto tail_at = rest.find(" bytes=");
  const auto bytes =
      tail_at == std::string_view::npos ? std::nullopt : HexBytes(rest.substr(tail_at + 1));
  if (!lead || !data || !tail || !bytes)
    return Bad("tx line without lead, data, tail and its bytes");
  ParsedLine line = Of(RecordKind::kKeyed, time);
  // The limits above keep this sum far from overflow. For example, lead=300 data=1000 tail=50
  // gives 1350 ms.
  line.record.duration = std::chrono::milliseconds(*lead + *data + *tail);
  line.text = std::move(*bytes);
  return line;
}

ParsedLine ParseSeqLength(RecordKind kind, TimePoint time, const Words& w) {
  // Exactly three words are required, so an extra word at the end makes the line bad and is not
  // ignored.
  const auto seq = w.size() == 3 ? WholeField(w[1], "seq", 0, 255) : std::nullopt;
  const auto length = w.size() == 3 ? WholeField(w[2], "length", 0, 255) : std::nullopt;
  if (!seq || !length) {
    switch (kind) {
      case RecordKind::kQueued:
        return Bad("event queued without seq and length");
      case RecordKind::kShown:
        return Bad("event shown without seq and length");
      case RecordKind::kRepeat:
        return Bad("event repeat without seq and length");
      // Stands for kBadCheck, the one other kind ParseEvent passes here.
      default:
        return Bad("event bad-check without seq and length");
    }
  }
  ParsedLine line = Of(kind, time);
  line.record.sequence = static_cast<int>(*seq);
  line.record.length = static_cast<int>(*length);
  return line;
}

ParsedLine ParseSent(TimePoint time, const Words& w) {
  const auto seq = w.size() == 4 ? WholeField(w[1], "seq", 0, 255) : std::nullopt;
  // Attempts count from 1, so attempt=0 is refused, as is anything above 5.
  const auto attempt = w.size() == 4 ? WholeField(w[2], "attempt", 1, 5) : std::nullopt;
  if (!seq || !attempt) return Bad("event sent without seq, attempt and kind");
  const std::string_view kinds[] = {"first", "retry", "resend", "unknown"};
  bool known = false;
  for (auto k : kinds) known = known || w[3] == k;
  if (!known) return Bad("event sent of an unknown kind");
  ParsedLine line = Of(RecordKind::kSent, time);
  line.record.sequence = static_cast<int>(*seq);
  line.record.attempt = static_cast<int>(*attempt);
  return line;
}

ParsedLine ParseAck(TimePoint time, const Words& w) {
  const auto attempt = w.size() == 3 ? WholeField(w[1], "attempt", 1, 5) : std::nullopt;
  if (!attempt) return Bad("event ack without attempt");
  ParsedLine line = Of(RecordKind::kAck, time);
  line.record.attempt = static_cast<int>(*attempt);
  // Returns before rtt is set; FormatRecordText in turn writes "stray" for a record whose rtt is
  // empty.
  if (w[2] == "stray") return line;
  const auto rtt = Field(w[2], "rtt");
  // A round-trip time has the same form as a line's time, so rtt=1.250 becomes 1250 ms.
  const auto seconds = rtt ? ParseSeconds(*rtt) : std::nullopt;
  if (!seconds) return Bad("event ack without rtt");
  line.record.rtt = *seconds;
  return line;
}

// "key=value key=value ...", values unescaped; false for a word that is no field.
bool ReadFields(std::string_view text, LineFields& fields) {
  return EachWord(text, [&fields](std::string_view word) {
    // Splits at the first "=", so a value may contain more of them, while an empty key is refused.
    // A repeated key keeps its last value.
    const auto eq = word.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    fields[word.substr(0, eq)] = UnescapeField(word.substr(eq + 1));
    return true;
  });
}

ParsedLine ParseStart(TimePoint time, std::string_view rest) {
  ParsedLine line = Of(RecordKind::kStart, time);
  line.type = ParsedLine::Type::kStart;
  if (!rest.starts_with("log=")) {
    // A log written before the format had a version: "start COM1 DEVICE".
    line.fields["log"] = std::string("1");
    const auto blank = rest.find(' ');
    line.fields["port"] = std::string(rest.substr(0, blank));
    // The device is everything after the first blank, further blanks included; without a blank
    // there is no device field.
    if (blank != std::string_view::npos)
      line.fields["device"] = std::string(rest.substr(blank + 1));
    return line;
  }
  // "log=3 date=... port=COM1 ... device=the rest of the line"
  const auto device_at = rest.find(" device=");
  // Without a device, device_at is npos and substr takes the whole text.
  if (!ReadFields(rest.substr(0, device_at), line.fields))
    return Bad("start line with a word that is no field");
  if (device_at != std::string_view::npos)
    line.fields["device"] = std::string(rest.substr(device_at + 8));
  return line;
}

ParsedLine ParseEvent(TimePoint time, std::string_view rest) {
  // Handled before the split into words, since ParseStart needs the raw text for the device.
  if (rest.starts_with("start ")) return ParseStart(time, rest.substr(6));
  const Words w(rest);
  const std::string_view first = w.empty() ? std::string_view{} : w[0];
  if (first == "queued") return ParseSeqLength(RecordKind::kQueued, time, w);
  if (first == "shown") return ParseSeqLength(RecordKind::kShown, time, w);
  if (first == "repeat") return ParseSeqLength(RecordKind::kRepeat, time, w);
  if (first == "bad-check") return ParseSeqLength(RecordKind::kBadCheck, time, w);
  if (first == "sent") return ParseSent(time, w);
  if (first == "ack") return ParseAck(time, w);
  // From here several events are compared as a whole, so "time-out" with anything after it is not
  // bad but ends up as kOther below.
  if (rest == "time-out") return Of(RecordKind::kTimeOut, time);
  if (rest == "message refused") return Of(RecordKind::kRefused, time);
  if (rest == "beacon sent") return Of(RecordKind::kBeacon, time);
  if (rest == "beacon on" || rest == "beacon off") {
    ParsedLine line = Of(RecordKind::kReset, time);
    line.record.beacon_on = rest == "beacon on";
    return line;
  }
  if (rest == "end" || rest.starts_with("end ")) {
    ParsedLine line = Of(RecordKind::kEnd, time);
    // The size test lets "end" and "end " through with no fields; from the fifth character on,
    // fields are expected.
    if (rest.size() > 4 && !ReadFields(rest.substr(4), line.fields))
      return Bad("end line with a word that is no field");
    return line;
  }
  if (rest == "mode filtered" || rest == "mode unfiltered") {
    ParsedLine line = Of(RecordKind::kMode, time);
    line.record.filtered = rest == "mode filtered";
    return line;
  }
  // Other texts that begin with "line" fall through to kOther; only "line sent" with a third word
  // that is no valid length is bad.
  if (first == "line" && w.size() == 3 && w[1] == "sent") {
    const auto length = WholeField(w[2], "length", 0, 1 << 20);
    if (!length) return Bad("event line sent without length");
    ParsedLine line = Of(RecordKind::kLineSent, time);
    line.record.length = static_cast<int>(*length);
    return line;
  }
  // An unfamiliar event is kept with its text and not called bad, so a reader can tell it from a
  // damaged line.
  ParsedLine line;
  line.type = ParsedLine::Type::kOther;
  line.record.time = time;
  line.text = std::string(rest);
  return line;
}

ParsedLine ParseStats(TimePoint time, std::string_view rest) {
  ParsedLine line;
  line.type = ParsedLine::Type::kStats;
  line.record.time = time;
  const bool figures = EachWord(rest, [&line](std::string_view word) {
    const auto eq = word.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    // Stored as written, with no unescaping as in ReadFields, because FormatStatsLine escapes
    // nothing.
    line.fields[std::string(word.substr(0, eq))] = std::string(word.substr(eq + 1));
    return true;
  });
  if (!figures) return Bad("stats line with a word that is no figure");
  return line;
}

}  // namespace

std::optional<std::string> FormatRecordText(const LogRecord& e) {
  switch (e.kind) {
    case RecordKind::kQueued:
      return SeqLength("queued", e);
    case RecordKind::kShown:
      return SeqLength("shown", e);
    case RecordKind::kRepeat:
      return SeqLength("repeat", e);
    case RecordKind::kBadCheck:
      return SeqLength("bad-check", e);
    case RecordKind::kSent:
      return "sent seq=" + std::to_string(e.sequence) + " attempt=" + std::to_string(e.attempt) +
             " " + SendWord(e.send);
    case RecordKind::kAck:
      return "ack attempt=" + std::to_string(e.attempt) +
             (e.rtt ? " rtt=" + FormatDuration(*e.rtt) : std::string(" stray"));
    case RecordKind::kLineSent:
      return "line sent length=" + std::to_string(e.length);
    case RecordKind::kBeacon:
      return std::string("beacon sent");
    case RecordKind::kTimeOut:
      return std::string("time-out");
    case RecordKind::kRefused:
      return std::string("message refused");
    case RecordKind::kMode:
      return std::string(e.filtered ? "mode filtered" : "mode unfiltered");
    case RecordKind::kReset:
      return std::string(e.beacon_on ? "beacon on" : "beacon off");
    default:
      // Kinds without a case above, such as kKeyed, kBytes, kStart and kEnd, have no text from
      // this function, so callers must check the result.
      return std::nullopt;
  }
}

std::string FormatStatsLine(const RunStats& s) {
  // Percentiles 0 and 100 serve as minimum and maximum. Where Percentile has no value the field
  // reads "-", so it is still present in the line.
  auto rtt = [&s](double p) {
    const auto v = Percentile(s.rtts, p);
    return v ? FormatDuration(*v) : std::string("-");
  };
  const std::string duty = FixedText(s.duty_percent(), 1);
  std::string out = "typed=" + std::to_string(s.typed) + " refused=" + std::to_string(s.refused) +
                    " first=" + std::to_string(s.first_sends) +
                    " retries=" + std::to_string(s.retries) +
                    " resends=" + std::to_string(s.resends) + " acked=" + std::to_string(s.acked());
  for (std::size_t i = 0; i < s.acked_at.size(); ++i) {
    // The names count from 1 while the array counts from 0: acked_at[0] is written as ack1.
    out += " ack" + std::to_string(i + 1) + "=" + std::to_string(s.acked_at[i]);
  }
  out += " stray=" + std::to_string(s.stray_acks) + " timeouts=" + std::to_string(s.timed_out) +
         " rtt_min=" + rtt(0) + " rtt_median=" + rtt(50) + " rtt_p90=" + rtt(90) +
         " rtt_max=" + rtt(100) + " shown=" + std::to_string(s.shown) +
         " repeats=" + std::to_string(s.repeats) + " badcheck=" + std::to_string(s.bad_check) +
         " bytes=" + std::to_string(s.bytes_received) +
         " noframe=" + std::to_string(s.no_frame_bytes()) +
         " beacons=" + std::to_string(s.beacons) + " lines=" + std::to_string(s.lines_sent) +
         " keyed=" + FormatDuration(s.keyed) + " duty=" + duty +
         " length=" + FormatDuration(s.length());
  return out;
}

std::string FormatStartText(const RunConditions& conditions) {
  std::string out = "start log=" + std::to_string(kLogVersion);
  for (const auto& [key, value] : Fields(conditions)) {
    // The device goes out raw because ParseStart takes it as the rest of the line. It must
    // therefore be the last field that Fields yields, or later ones would be read as part of it.
    out += " " + key + "=" + (key == "device" ? value : EscapeField(value));
  }
  return out;
}

std::string FormatEndText(std::string_view date, std::optional<std::pair<int, int>> interrupted) {
  std::string out = "end";
  if (!date.empty()) out += " date=" + EscapeField(date);
  if (interrupted) {
    // The pair {2, 5} becomes "interrupted=2/5", which holds no blank and so reads back as one
    // field. With neither date nor pair the text is plain "end", which ParseEvent accepts.
    out += " interrupted=" + std::to_string(interrupted->first) + "/" +
           std::to_string(interrupted->second);
  }
  return out;
}

std::string EscapeField(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // char may be signed, and a negative value would break both the range test and the table
    // index. As unsigned, byte 0xE9 becomes "%E9".
    const auto byte = static_cast<unsigned char>(c);
    // Escapes blanks, which would split the word, and "%" itself, which would read back as an
    // escape: a blank becomes "%20" and "%" becomes "%25".
    if (byte < 0x21 || byte > 0x7E || c == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeField(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    // A "%" without two hex digits after it is kept as an ordinary character, so "50%" and "%2G"
    // come back unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto [end, error] =
          std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      if (error == std::errc{} && end == text.data() + i + 3) {
        out += static_cast<char>(value);
        // Together with the loop's own ++i this passes all three characters of the escape.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<TimePoint> ParseSeconds(std::string_view text) {
  const auto dot = text.find('.');
  // Exactly three decimals are required: "12.345" has its dot at 2 and 6 - 2 = 4, while "12.34" is
  // refused.
  if (dot == std::string_view::npos || text.size() - dot != 4) return std::nullopt;
  const auto whole = Whole(text.substr(0, dot), 0, 1'000'000'000);
  const auto millis = Whole(text.substr(dot + 1), 0, 999);
  // "-00" would parse as 0 and pass the range check, so a sign after the dot is refused
  // separately. The length check above ensures that this character exists.
  if (!whole || !millis || text[dot + 1] == '-' || text[dot + 1] == '+') return std::nullopt;
  return std::chrono::seconds(*whole) + std::chrono::milliseconds(*millis);
}

ParsedLine ParseLogLine(std::string_view line) {
  const auto blank = line.find(' ');
  if (blank == std::string_view::npos) return Bad("no time and kind");
  const auto time = ParseSeconds(line.substr(0, blank));
  if (!time) return Bad("no time in seconds at its start");
  const std::string_view rest = line.substr(blank + 1);
  // The blank belongs to each prefix, so a bare "tx" falls through to the last Bad.
  if (rest.starts_with("tx ")) return ParseTx(*time, rest.substr(3));
  if (rest.starts_with("rx ")) {
    const auto bytes = HexBytes(rest.substr(3));
    if (!bytes) return Bad("rx line without its bytes");
    ParsedLine parsed = Of(RecordKind::kBytes, *time);
    // The length is taken before the bytes are moved out below. The line "12.345 rx bytes=1: 41"
    // gives length 1 and text "A" at 12345 ms.
    parsed.record.length = static_cast<int>(bytes->size());
    parsed.text = std::move(*bytes);
    return parsed;
  }
  if (rest.starts_with("event ")) return ParseEvent(*time, rest.substr(6));
  if (rest.starts_with("stats ")) return ParseStats(*time, rest.substr(6));
  return Bad("neither tx, rx, event nor stats");
}

}  // namespace stats
