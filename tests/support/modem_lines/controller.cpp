/*
 * Plays the modem's end of a pty's control lines through a memory-mapped state file. The
 * constructor sizes and fills the file; after that the setters store into the shared fields and
 * announce the change. Line edges come the other way through a ring, which TakeEdges reads from
 * its own running count. The destructor unmaps and deletes the file.
 */
#include "support/modem_lines/controller.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace modem_lines {

namespace {
constexpr int kModemOn = TIOCM_DSR | TIOCM_CTS | TIOCM_CD;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

Controller::Controller(std::string state_path, const std::string& device)
    : state_path_(std::move(state_path)) {
  // Equal length is refused too, because the copy below needs room for the terminating zero.
  if (device.size() >= sizeof(SharedLines::device))
    throw std::runtime_error("device path too long");
  const int fd = ::open(state_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot create " + state_path_);
  if (::ftruncate(fd, sizeof(SharedLines)) != 0) {
    ::close(fd);
    Fail("cannot size " + state_path_);
  }
  void* at = ::mmap(nullptr, sizeof(SharedLines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (at == MAP_FAILED) Fail("cannot map " + state_path_);
  lines_ = static_cast<SharedLines*>(at);  // zero-filled by ftruncate
  std::memcpy(lines_->device, device.c_str(), device.size() + 1);
  lines_->modem_lines = kModemOn;
  lines_->hupcl = 1;  // the kernel's default line settings have it
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Written last, behind the fence, so a process that sees the magic also finds the device and
  // line states filled in.
  lines_->magic = kMagic;
}

Controller::~Controller() {
  ::munmap(lines_, sizeof(SharedLines));
  ::unlink(state_path_.c_str());
}

void Controller::SetDsr(bool on) {
  const int before = lines_->modem_lines.load();
  const int after = on ? (before | TIOCM_DSR) : (before & ~TIOCM_DSR);
  // Setting the state DSR already has is no change: it is neither counted nor announced.
  if (before == after) return;
  lines_->modem_lines = after;
  lines_->dsr_changes.fetch_add(1);
  Announce(*lines_);
}

bool Controller::Dsr() const {
  return (lines_->modem_lines.load() & TIOCM_DSR) != 0;
}

std::vector<LineEdge> Controller::TakeEdges() {
  std::vector<LineEdge> edges;
  const std::uint64_t written = lines_->edges.load();
  // Edges overwritten before we looked are lost; the ring is far larger than a send has.
  if (written - edges_taken_ > kRingSize) edges_taken_ = written - kRingSize;
  // Both counts only grow, and the remainder picks the slot. Edges added after `written` was read
  // wait for the next call.
  for (; edges_taken_ < written; ++edges_taken_)
    edges.push_back(lines_->ring[edges_taken_ % kRingSize]);
  return edges;
}

int Controller::ProgramLines() const {
  return lines_->program_lines.load();
}

void Controller::SetSent(std::uint64_t count) {
  lines_->sent = count;
  Announce(*lines_);
}

void Controller::SetWaitRefused(bool refused) {
  lines_->wait_refused = refused ? 1 : 0;
  Announce(*lines_);
}

void Controller::SetTransmitterSilent(bool silent) {
  lines_->transmitter_silent = silent ? 1 : 0;
  Announce(*lines_);
}

void Controller::SetGone() {
  lines_->gone = 1;
  Announce(*lines_);
}

void Controller::HolderGone() {
  lines_->holder = 0;
  // The drop is recorded only if HUPCL is set and a line was still on, so lines already off give
  // no edge.
  if (lines_->hupcl.load() != 0 && lines_->program_lines.load() != 0) RecordEdge(*lines_, 0);
}

}  // namespace modem_lines
