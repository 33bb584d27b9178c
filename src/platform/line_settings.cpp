/*
 * Turns an option string into LineSettings by cutting it at the first colon and then at every
 * comma after it. ParseOptionString reads the first four fields by position and hands each later
 * one to ApplyOption, which changes the settings in place and marks the option in a SeenOptions
 * array shared by the whole parse. Nothing half parsed is returned: the first bad field goes to
 * Fail, which throws with the whole string and the name of the field.
 */
#include "platform/line_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

// Being [[noreturn]], it lets callers use a checked value right after the check, with no return of
// their own.
[[noreturn]] void Fail(std::string_view text, std::string_view field, std::string_view why) {
  throw std::invalid_argument("option string \"" + std::string(text) + "\": " + std::string(field) +
                              " " + std::string(why));
}

// Every send parses its option string again: one allocation for the fields.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> fields;
  // There is one field more than there are commas: "1200,n,8,1,DS0" has four and gives five
  // fields. The fields are views into the caller's text and must not outlive it.
  fields.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
  for (;;) {
    const auto comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

// The field in quotes, built by appending (GCC 12 warns falsely on a literal + string).
std::string Quote(std::string_view field) {
  std::string quoted(1, '"');
  quoted += field;
  quoted += '"';
  return quoted;
}

// A whole field of decimal digits, or nothing.
std::optional<int> Number(std::string_view field) {
  int value = 0;
  // from_chars would accept a leading minus, so the digits are checked first: "-1" and "8x" give
  // nothing, while "08" gives 8.
  if (field.empty() ||
      !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // Digits that do not fit an int set the error and are refused like any other bad field.
  if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

Parity ParseParity(std::string_view text, std::string_view field) {
  if (field.size() == 1) {
    switch (field[0]) {
      case 'N':
      case 'n':
        return Parity::kNone;
      case 'E':
      case 'e':
        return Parity::kEven;
      case 'O':
      case 'o':
        return Parity::kOdd;
    }
  }
  Fail(text, "parity", Quote(field) + " is not N, E or O");
}

int ParseRange(std::string_view text, std::string_view name, std::string_view field, int low,
               int high) {
  const auto value = Number(field);
  if (!value || *value < low || *value > high) {
    Fail(text, name,
         Quote(field) + " is not " + std::to_string(low) + " to " + std::to_string(high));
  }
  return *value;
}

// The two-letter options. Handshake options carry a number: 0 means do not wait.
enum class OptionKind { kWaitCd, kWaitCts, kWaitDsr, kRtsOff, kNoLineErrors };
// Must equal the number of OptionKind values, because ApplyOption uses the kind as an index into
// SeenOptions.
constexpr std::size_t kOptionKinds = 5;
using SeenOptions = std::array<bool, kOptionKinds>;

struct OptionEntry {
  std::string_view letters;
  OptionKind kind;
  bool takes_number;
};

constexpr OptionEntry kOptions[] = {
    {"CD", OptionKind::kWaitCd, true},        {"CS", OptionKind::kWaitCts, true},
    {"DS", OptionKind::kWaitDsr, true},       {"RS", OptionKind::kRtsOff, false},
    {"ME", OptionKind::kNoLineErrors, false},
};

void ApplyOption(std::string_view text, std::string_view field, LineSettings& settings,
                 SeenOptions& seen) {
  // Matches by the leading letters, upper case only: "ds0", or the empty field after a trailing
  // comma, finds no entry and fails.
  const auto* entry =
      std::find_if(std::begin(kOptions), std::end(kOptions),
                   [&](const OptionEntry& e) { return field.starts_with(e.letters); });
  if (entry == std::end(kOptions)) {
    Fail(text, "option", Quote(field) + " is unknown");
  }
  const std::string_view rest = field.substr(entry->letters.size());
  bool wait = false;
  if (entry->takes_number) {
    const auto value = Number(rest);
    if (!value) {
      Fail(text, "option", Quote(field) + " needs a number after " + std::string(entry->letters));
    }
    // Only zero or not zero is kept: "DS0" gives false, "DS500" true, and the 500 itself is lost.
    wait = *value != 0;
  } else if (!rest.empty()) {
    Fail(text, "option", Quote(field) + " is unknown");
  }
  // Marked by kind and not by text, so "DS0,DS5" is refused although its two fields differ.
  bool& given = seen[static_cast<std::size_t>(entry->kind)];
  if (given) Fail(text, "option", Quote(entry->letters) + " is given twice");
  given = true;
  switch (entry->kind) {
    case OptionKind::kWaitCd:
      settings.wait_for_cd = wait;
      break;
    case OptionKind::kWaitCts:
      settings.wait_for_cts = wait;
      break;
    case OptionKind::kWaitDsr:
      settings.wait_for_dsr = wait;
      break;
    case OptionKind::kRtsOff:
      settings.rts_on = false;
      break;
    case OptionKind::kNoLineErrors:
      settings.report_line_errors = false;
      break;
  }
}

}  // namespace

LineSettings ParseOptionString(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) Fail(text, "device name", "is not followed by ':'");
  if (colon == 0) Fail(text, "device name", "is missing before ':'");

  LineSettings settings;
  settings.device = std::string(text.substr(0, colon));
  const auto fields = SplitAtCommas(text.substr(colon + 1));
  // Guards the fixed indexes 0 to 3 below; with nothing after the colon there is still one empty
  // field, which ends here.
  if (fields.size() < 4) Fail(text, "framing", "needs speed, parity, data bits and stop bits");

  const auto speed = Number(fields[0]);
  if (!speed || *speed <= 0) {
    Fail(text, "speed", "\"" + std::string(fields[0]) + "\" is not a positive number");
  }
  settings.speed = *speed;
  settings.parity = ParseParity(text, fields[1]);
  settings.data_bits = ParseRange(text, "data bits", fields[2], 5, 8);
  settings.stop_bits = ParseRange(text, "stop bits", fields[3], 1, 2);

  SeenOptions seen{};
  for (std::size_t i = 4; i < fields.size(); ++i) ApplyOption(text, fields[i], settings, seen);
  return settings;
}

}  // namespace platform
