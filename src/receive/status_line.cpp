// Row 1: what the link is doing, derived from the flags alone.

#include <string>

#include "receive/receive.h"
#include "screen/screen.h"

namespace receive {

namespace {

constexpr int kLineWidth = 80;

// The text is built in the line itself: the status line is drawn after every
// change of state, and a chain of temporary strings costs more than the rest.
void AppendBlanks(std::string& line, int count) {
  line.append(static_cast<std::size_t>(count), ' ');
}

// A number with one leading blank, or a minus sign in the blank's place.
void AppendSignedNumber(std::string& line, int value) {
  if (value >= 0) line += ' ';
  line += std::to_string(value);
}

void ChooseText(const control::ProgramState& s, std::string& line) {
  if (s.BeaconOn == 1) {
    line += " Transmit beacon on!  Any key to exit ...";
  } else if (s.AckState == 1) {
    line += " Acknowledging";
    AppendBlanks(line, 54);
    line += s.ModeLabel;
  } else if (s.AckPending == 1 && s.TxState == 0) {
    line += " Waiting for ack ...";
    AppendBlanks(line, 48);
    line += s.ModeLabel;
  } else if (s.TxState == 0 && (s.AckPending == 0 || s.AckState == 0)) {
    line += " Receiving ";
    AppendBlanks(line, 57);
    line += s.ModeLabel;
  } else if (s.TxState == 1) {
    line += " Transmitting Message ";
    AppendSignedNumber(line, s.MsgNumber);
    line += ' ';
    if (s.AttemptText.empty()) {
      AppendBlanks(line, 43);
    } else {
      line += s.AttemptText;
      AppendBlanks(line, 25);
    }
    line += s.ModeLabel;
  }
}

}  // namespace

void WriteStatusLine(const control::ProgramState& state, std::string& line) {
  line.clear();
  line.reserve(kLineWidth + state.ModeLabel.size() + state.AttemptText.size());
  ChooseText(state, line);
  line.resize(kLineWidth, ' ');
}

std::string StatusLineText(const control::ProgramState& state) {
  std::string line;
  WriteStatusLine(state, line);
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
