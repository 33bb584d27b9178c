// Row 1: what the link is doing, derived from the flags alone.

#include <string>

#include "receive/receive.h"
#include "screen/screen.h"

namespace receive {

namespace {

constexpr int kLineWidth = 80;

std::string Blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// A number with one leading blank, or a minus sign in the blank's place.
std::string SignedNumber(int value) {
  std::string text = value < 0 ? "" : " ";
  return text += std::to_string(value);
}

std::string ChooseText(const control::ProgramState& s) {
  if (s.BeaconOn == 1) return " Transmit beacon on!  Any key to exit ...";
  if (s.AckState == 1) return " Acknowledging" + Blanks(54) + s.ModeLabel;
  if (s.AckPending == 1 && s.TxState == 0) return " Waiting for ack ..." + Blanks(48) + s.ModeLabel;
  if (s.TxState == 0 && (s.AckPending == 0 || s.AckState == 0)) {
    return " Receiving " + Blanks(57) + s.ModeLabel;
  }
  std::string head = " Transmitting Message ";
  head += SignedNumber(s.MsgNumber);
  head += ' ';
  if (s.TxState == 1 && s.AttemptText.empty()) return head + Blanks(43) + s.ModeLabel;
  if (s.TxState == 1) return head + s.AttemptText + Blanks(25) + s.ModeLabel;
  return "";
}

}  // namespace

std::string StatusLineText(const control::ProgramState& state) {
  std::string line = ChooseText(state);
  line.resize(kLineWidth, ' ');
  return line;
}

void ShowStatusLine(control::Station& station) {
  const auto& state = station.state;
  if (state.HelpShown != 0) return;
  const std::string line = StatusLineText(state);
  screen::PrintAt(station.video, 1, 1, line,
                  state.BeaconOn == 1 ? screen::kBlinkingBarAttribute : screen::kBarAttribute);
}

}  // namespace receive
