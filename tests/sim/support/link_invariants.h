#pragma once
// Invariants of one station of a virtual world, checked at every send (through
// the station's events) and at every step boundary of a test (CheckStep):
//
//  - sends never overlap; RTS rises only at the start of a send and falls
//    before its end; every send ends with the port open, DTR on and RTS off;
//    what the send meant to write is what went on the air, with the exact lead
//    and tail, and every data frame on the air is well formed;
//  - while the help page is not up: row 1 is the status line of the flags
//    (black on grey, blinking in Beacon mode), and rows 14 and 25 are the
//    divider and the key legend, black on grey;
//  - memory stays bounded and the cursor fields stay inside their windows;
//  - a text is never shown twice in a row for one sequence number;
//  - the five transmissions of a frame before its time-out (see Episode); the
//    time-out leaves no transfer and no timer running, and its message stands
//    just above the receive position unless the help page is up;
//  - beacons go out every 36 ticks exactly, the first 36 ticks after F3.
//
// The observers run in the station's own run, while only it runs in the world,
// so they and the test thread never run at once; failures are collected and
// read by the test thread between runs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "station/virtual_world.h"

namespace sim::testing {

struct InvariantCounts {
  long sends = 0;         // sends checked at their begin and end
  long air = 0;           // sends matched against the air log
  long screens = 0;       // status line, divider and key legend compared
  long stale_status = 0;  // of which: " Waiting for ack ..." left by a data frame
  long help_up = 0;       // screen checks skipped while the help page was up
  long steps = 0;         // step boundaries
  long lines = 0;         // modem line changes matched against the sends
  long memory = 0;        // bounds of buffers, queue and cursor fields
  long shows = 0;         // texts shown, sequence compared with the one before
  long retries = 0;       // timer-driven retransmissions counted
  long extra_sends = 0;   // uncounted resends, each after bytes from another station
  long time_outs = 0;     // time-outs after exactly five counted transmissions
  long beacons = 0;       // beacons on time
  std::size_t largest_rx_buffer = 0;

  void Add(const InvariantCounts& other);
  long Total() const;
  std::string Summary() const;
};

class StationInvariants {
 public:
  using FailureSink = std::function<void(const std::string&)>;

  StationInvariants(const station::VirtualWorld& world, FailureSink fail);
  StationInvariants(const StationInvariants&) = delete;
  StationInvariants& operator=(const StationInvariants&) = delete;

  // For StationOptions::setup: listens to the station's events.
  void Attach(control::Station& station);
  // Right after AddStation, before the world runs.
  void Bind(station::VirtualStation& station);
  // Between runs, on the test thread.
  void CheckStep();

  const InvariantCounts& counts() const { return counts_; }
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  enum class TransmissionKind { kData, kUnfiltered, kBeacon, kAck };

  // The transmissions of one queued frame since it first went out: the first
  // by the main loop, then timer-driven retries, and resends by the main loop
  // after a data frame cleared AckPending (not counted as attempts). At the
  // time-out exactly four retries have been made, so the frame went out five
  // times plus the uncounted resends; each of those had bytes of another
  // station arrive since the frame's previous send, so on an otherwise quiet
  // channel it is exactly five. Counted sends run with the timer stopped,
  // uncounted ones with it running. The time-out comes when the countdown
  // frozen during the fifth counted send has run from that send's end (91
  // ticks, less what a held expiry used up), later only when a send of this
  // station held it.
  struct Episode {
    bool active = false;
    std::string frame;
    int sends = 0;
    int retries = 0;
    TimePoint last_end{};
    TimePoint counted_end{};
    Duration countdown{};
    bool counted_send_open = false;
    bool sent_since_counted = false;
  };

  void SendBegins();
  void SendEnds();
  void TextShown(std::string_view text);
  void TimeOut();

  void CheckScreen();
  void CheckMemory();
  void CheckLines();
  void CheckDataFrame(const std::string& frame);
  void DataSendBegins(const std::string& frame, TimePoint now);
  bool OtherBytesArrived(TimePoint after, TimePoint until) const;
  void Fail(const std::string& what);
  TimePoint Now() const;

  const station::VirtualWorld& world_;
  FailureSink fail_;
  control::Station* station_ = nullptr;
  station::VirtualStation* handle_ = nullptr;
  SimModem* modem_ = nullptr;
  std::string name_;
  InvariantCounts counts_;

  int depth_ = 0;
  TransmissionKind kind_ = TransmissionKind::kAck;
  std::string sending_;  // what the current send writes, without its carriage return
  std::vector<TimePoint> begins_;
  std::vector<TimePoint> ends_;
  std::uint64_t lines_seen_ = 0;
  std::size_t rises_ = 0;
  bool rts_ = false;

  Episode episode_;
  TimePoint beacon_due_{};
  int time_outs_ = 0;
  int refusals_ = 0;
  int last_shown_seq_ = 0xFF;  // the sequence a station starts with as "shown"
  std::vector<std::string> shown_;
};

}  // namespace sim::testing
