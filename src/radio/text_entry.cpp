// Composing a message in the transmit window: echo, wrap, backspace, and taking
// the message on ENTER or the 128th character.

#include <algorithm>

#include "control/control.h"
#include "radio/radio.h"
#include "screen/screen.h"

namespace radio {

namespace {
constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr int kMessageLimit = 128;
constexpr int kLastRow = 10;
constexpr int kLastColumn = 80;

void Backspace(control::Station& station) {
  auto& s = station.state;
  auto& console = station.console;
  if (s.TxCol > 1) {
    console.Locate(s.TxRow, s.TxCol - 1);
    console.Print(" ");
    console.Locate(s.TxRow, s.TxCol - 1);
  } else if (s.TxCol == 1 && s.TxCharCount >= 1) {
    // The last character stands at the end of the row above.
    s.TxRow = std::max(1, s.TxRow - 1);
    s.TxCol = kLastColumn;
    console.Locate(s.TxRow, kLastColumn);
    console.Print(" ");
    console.Locate(s.TxRow, kLastColumn);
  }
  if (s.TxCharCount >= 1) s.TxCharCount = s.TxCharCount - 1;
  s.TxRow = console.CursorRow();
  s.TxCol = console.CursorColumn();
}
}  // namespace

void HandleTypedKey(control::Station& station) {
  auto& s = station.state;
  auto& console = station.console;
  console.SetWindow(screen::kTransmitWindow);
  console.Locate(s.TxRow, s.TxCol);
  console.SetCursorVisible(true);
  screen::UseColors(console, screen::kTransmitColors);

  const char key = s.Key[0];
  if (key == kBackspace) {
    Backspace(station);
    return;
  }
  if (key != kEnter) {
    s.TxCharCount = s.TxCharCount + 1;
    s.TxChars[static_cast<std::size_t>(s.TxCharCount)] = s.Key;
    console.Print(s.Key);
    // A character in the bottom-right cell scrolls now, not with the next key.
    if (console.CursorColumn() == 1 && console.CursorRow() == kLastRow) {
      console.Print(" ");
      console.Locate(console.CursorRow(), 1);
    }
  }
  const bool take = key == kEnter || s.TxCharCount == kMessageLimit;
  if (take) console.LineEnd();
  s.TxRow = console.CursorRow();
  s.TxCol = console.CursorColumn();
  if (!take) return;

  for (int i = 1; i <= s.TxCharCount; ++i) s.TxLine += s.TxChars[static_cast<std::size_t>(i)];
  s.TxCol = 1;
  s.TxCharCount = 0;
  control::RemakeStringArray(s.TxChars, control::kTxCharsLast);
  QueueMessage(station);
}

}  // namespace radio
