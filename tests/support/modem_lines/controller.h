#pragma once
// The modem's side of a pty's shared modem lines (see shared_lines.h): creates
// the state file for one device, sets DSR, reads the program's line edges and
// its output queue, and says when bytes have left the line.

#include <cstdint>
#include <string>
#include <vector>

#include "support/modem_lines/shared_lines.h"

namespace modem_lines {

class Controller {
 public:
  // Creates STATE_PATH for DEVICE with DSR, CTS and CD on and the program's
  // lines off. Throws std::runtime_error.
  Controller(std::string state_path, const std::string& device);
  ~Controller();  // unmaps and removes the state file
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  SharedLines& shared() { return *lines_; }
  const std::string& state_path() const { return state_path_; }

  void SetDsr(bool on);
  bool Dsr() const;
  // Edges of DTR and RTS since the last call, oldest first.
  std::vector<LineEdge> TakeEdges();
  int ProgramLines() const;

  std::uint64_t Written() const { return lines_->written.load(); }
  std::uint64_t Flushed() const { return lines_->flushed.load(); }
  // `count` bytes in all have left the line.
  void SetSent(std::uint64_t count);

  void SetWaitRefused(bool refused);
  void SetTransmitterSilent(bool silent);
  void SetGone();
  // The program's lines as its death leaves them: dropped where it set HUPCL.
  void HolderGone();

 private:
  std::string state_path_;
  SharedLines* lines_ = nullptr;
  std::uint64_t edges_taken_ = 0;
};

}  // namespace modem_lines
