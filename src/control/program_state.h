#pragma once
// The program state: every field of a run, under the names the rest of the
// program uses, with its value at program start. Startup gives some of them
// their start values; ResetTransfer returns the transfer fields to idle.

#include <algorithm>
#include <string>
#include <vector>

namespace control {

inline constexpr int kTxCharsLast = 130;
inline constexpr int kQueueLastAtStart = 1000;
inline constexpr int kQueueLastAfterReset = 100;

// A string array indexed from 0 to `last`, every element empty.
inline std::vector<std::string> MakeStringArray(int last) {
  return std::vector<std::string>(static_cast<std::size_t>(last) + 1);
}

// The same array made again in place, every element empty: the queue of 1001
// is made again on every switch to Unfiltered mode, and emptying a string in
// place costs less than making one, or copying an empty one into it.
inline void RemakeStringArray(std::vector<std::string>& array, int last) {
  std::ranges::for_each(array, [](std::string& element) { element.clear(); });
  array.resize(static_cast<std::size_t>(last) + 1);
}

struct ProgramState {
  // Port and command line.
  std::string CmdLine;
  int PortNumber = 0;
  std::string PortName;
  std::string TxOptions;
  std::string RxOptions;
  int ComFile = 0;

  // Modes and screen.
  int FilterMode = 0;
  std::string ModeLabel;
  int BeaconOn = 0;
  int HelpShown = 0;
  std::string Key;

  // Transmit window and message composition.
  int TxRow = 0;
  int TxCol = 0;
  std::vector<std::string> TxChars;
  int TxCharCount = 0;
  std::string TxLine;

  // Message queue and transmission.
  std::vector<std::string> MsgQueue;
  int QueueCount = 0;
  int MsgNumber = 0;
  int TxSeq = 0;
  int AckPending = 0;
  int AckReceived = 0;
  int AttemptCount = 0;
  std::string AttemptText;
  int TxState = 0;
  int AckState = 0;
  std::string BeaconText;
  std::string FrameText;
  std::string FrameSeq;
  std::string FrameCheck;
  std::string FrameLength;

  // Reception and receive window.
  int RxRow = 0;
  int RxCol = 0;
  std::string RxChunk;
  std::string RxBuffer;
  int RxPos = 0;
  std::string RxLength;
  std::string RxBody;
  std::string LastRxSeq;
};

}  // namespace control
