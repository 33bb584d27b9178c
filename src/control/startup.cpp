// From the command tail to a running station: port switch, presence, start
// values, main screen, port open for receiving.

#include <string>

#include "control/control.h"
#include "radio/radio.h"
#include "screen/screen.h"

namespace control {

namespace {
constexpr std::string_view kTxOptions = ":1200,N,8,1,CD0,CS0,DS0,ME";
constexpr std::string_view kRxOptions = ":1200,n,8,1,DS0,RS,ME";
}  // namespace

// Compares the whole rest of the text, so "/2" and "  / 2" give 2, while "/2 ", "/12" and "/5"
// give 0. Only blanks are skipped at the front, not tabs.
int MatchPortSwitch(std::string_view command_tail) {
  const auto first = command_tail.find_first_not_of(' ');
  const std::string_view cmd =
      first == std::string_view::npos ? std::string_view{} : command_tail.substr(first);
  for (int port = 1; port <= 4; ++port) {
    const char digit = static_cast<char>('0' + port);
    if (cmd == std::string{'/', digit} || cmd == std::string{'/', ' ', digit}) return port;
  }
  return 0;
}

std::string UsageText() {
  return "You must specify which serial port to use!\n"
         "\n"
         "LINKCHK /1 for COM1\n"
         "        /2 for COM2\n"
         "        /3 for COM3\n"
         "        /4 for COM4\n";
}

std::string PortNotFoundText(int port_number) {
  return "No serial port found on COM" + std::to_string(port_number) + ":\n";
}

// Each step rests on the one before: the tail gives the port number, the number is looked up, and
// only then are the start values set, the screen drawn and the port opened. Both error returns
// leave the mode and window fields at their initial values.
StartupOutcome Startup(Station& station) {
  auto& s = station.state;
  // Index 0 counts too, so the two arrays hold 131 and 1001 empty strings.
  s.TxChars = MakeStringArray(kTxCharsLast);
  s.MsgQueue = MakeStringArray(kQueueLastAtStart);

  const std::string& tail = station.config.command_tail;
  const auto first = tail.find_first_not_of(' ');
  s.CmdLine = first == std::string::npos ? std::string{} : tail.substr(first);
  s.PortNumber = MatchPortSwitch(s.CmdLine);
  if (s.CmdLine.empty() || s.PortNumber == 0) return StartupOutcome::kUsageError;
  if (screen::ComPortBase(station, s.PortNumber) == 0) return StartupOutcome::kPortNotFound;

  // The mode and its label must agree; ToggleFilterMode sets the same pair when it turns the
  // filter on.
  s.FilterMode = 1;
  s.ModeLabel = "   (Filter)";
  s.BeaconOn = 0;
  s.HelpShown = 0;
  s.QueueCount = 0;
  s.MsgNumber = 1;
  s.TxSeq = 0;
  s.LastRxSeq = std::string(1, '\xff');
  s.TxCol = 1;
  s.TxRow = 1;
  s.RxRow = 1;
  s.RxCol = 1;

  s.PortName = "COM" + std::to_string(s.PortNumber);
  s.TxOptions = kTxOptions;
  s.RxOptions = kRxOptions;

  // Drawn once the modes and window positions are set, and before the port can deliver anything.
  screen::DrawMainScreen(station);
  s.ComFile = 1;  // the port is the only thing the program opens
  radio::OpenPort(station, s.RxOptions);
  return StartupOutcome::kRunning;
}

}  // namespace control
