// The receive path under arbitrary line data: chunks of bytes go through the
// station's ReceiveFromPort in Filtered and Unfiltered mode, and after every
// chunk the station must still be sound: RxBuffer within its cap, cursors
// inside their windows, an 80-character status line, the fixed rows untouched,
// the radio not keyed and nothing ever sent but acknowledgements.
//
// Input: a first byte whose bit 0 chooses Unfiltered mode to start with, then
// records: 0x00-0xFC a chunk of that many bytes, 0xFD n the last chunk again
// n % 32 + 1 times (so that short inputs can fill RxBuffer to its cap), 0xFE a
// chunk whose length is the next two bytes (big-endian), 0xFF the F4 key (the
// other mode). Each input has a budget: twice RxBuffer's cap of bytes received
// in at most 256 chunks, about 16 acknowledgements sent (the port's opens,
// closes and writes), 8 mode switches; past it the rest is ignored.
// Deeper states come from what the bytes are, not from more of them, while a
// few hundred bytes of 0xFD records would feed a station megabytes (and every
// frame in them costs a keyed send) per input.
//
// One station is started once and put back after every input to what it was
// just after its start: a start costs several times what an input does. A
// field added to the Station or the fake world must be put back in Reset too,
// or inputs stop being independent and a finding stops reproducing alone.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "radio/radio.h"
#include "receive/receive.h"
#include "screen/screen.h"
#include "support/fake_platform.h"

namespace {

using fuzz::Check;
using fuzz::Reader;

constexpr std::size_t kReceiveBudget = 2 * receive::kRxBufferCap;
constexpr std::size_t kPortEventBudget = 16 * 5;
constexpr int kChunkBudget = 256;
constexpr int kModeSwitchBudget = 8;

using RowCells = std::array<platform::Cell, platform::kScreenColumns>;

RowCells CellsOf(const fake::Rig& rig, int row) {
  RowCells cells{};
  const auto& all = rig.station.video.cells();
  std::copy_n(all.begin() + (row - 1) * platform::kScreenColumns, cells.size(), cells.begin());
  return cells;
}

bool SameRow(const fake::Rig& rig, int row, const RowCells& cells) {
  const auto& all = rig.station.video.cells();
  return std::equal(cells.begin(), cells.end(), all.begin() + (row - 1) * platform::kScreenColumns);
}

// `status_line` is only room for the line, used again after every chunk.
void CheckStation(const fake::Rig& rig, const RowCells& row14, const RowCells& row25,
                  std::string& status_line) {
  const auto& s = rig.station.state;
  // The cap holds after every step, whatever the size of the chunk just read.
  Check(s.RxBuffer.size() <= receive::kRxBufferCap, "RxBuffer within its cap");
  Check(s.RxRow >= 1 && s.RxRow <= screen::kReceiveWindow.height(), "RxRow in the window");
  Check(s.RxCol >= 1 && s.RxCol <= screen::kReceiveWindow.width(), "RxCol in the window");
  Check(s.TxRow >= 1 && s.TxRow <= screen::kTransmitWindow.height(), "TxRow in the window");
  Check(s.TxCol >= 1 && s.TxCol <= screen::kTransmitWindow.width(), "TxCol in the window");
  receive::WriteStatusLine(s, status_line);
  Check(status_line.size() == 80, "status line of 80 characters");
  Check(SameRow(rig, 14, row14), "row 14 unchanged");
  Check(SameRow(rig, 25, row25), "row 25 unchanged");
  const auto& console = rig.station.console;
  Check(console.window() == screen::kTransmitWindow, "back in the transmit window");
  Check(console.CursorRow() == s.TxRow && console.CursorColumn() == s.TxCol,
        "cursor at TxRow, TxCol");
  Check(!rig.world.port.rts, "radio not keyed between chunks");
  Check(rig.station.sends_in_progress == 0, "no send left open");
}

class StartedStation {
 public:
  StartedStation() {
    if (rig.Start() != control::StartupOutcome::kRunning) std::abort();
    Check(!rig.station.HasPosted(), "nothing posted by the start");
    const auto& s = rig.station;
    const auto& c = s.console;
    console_ = {c.window(),    c.CursorRow(), c.CursorColumn(),
                c.attribute(), c.border(),    c.cursor_visible()};
    const auto& w = rig.world;
    now_ = w.clock.now;
    stop_at_ = w.stop_at;
    events_ = w.port.events;
    dtr_ = w.port.dtr;
    rts_ = w.port.rts;
    status_history_ = w.presenter.status_history;
    tx_row_history_ = w.presenter.tx_row_history;
    status_attribute_ = w.presenter.status_attribute;
    beeps_ = w.sound.beeps;
    state_ = s.state;
    // The two string arrays hold only empty strings after the start: Reset
    // makes them again in place rather than copy 1132 strings per input.
    const auto all_empty = [](const std::vector<std::string>& array) {
      return std::all_of(array.begin(), array.end(), [](const auto& e) { return e.empty(); });
    };
    Check(all_empty(state_.MsgQueue) && all_empty(state_.TxChars), "string arrays empty at start");
    queue_last_ = static_cast<int>(state_.MsgQueue.size()) - 1;
    tx_chars_last_ = static_cast<int>(state_.TxChars.size()) - 1;
    state_.MsgQueue = {};
    state_.TxChars = {};
    timer_ = s.timer;
    video_ = s.video;
    ack_ = s.ack();
    dsr_seen_ = s.dsr_seen;
    row14 = CellsOf(rig, 14);
    row25 = CellsOf(rig, 25);
  }

  void Reset() {
    auto& w = rig.world;
    w.clock.now = now_;
    w.stop_at = stop_at_;
    w.keyboard.keys.clear();
    w.port.incoming.clear();
    (void)w.port.Read(w.port.BytesWaiting());
    w.port.events = events_;
    w.port.dtr = dtr_;
    w.port.rts = rts_;
    w.presenter.status_history = status_history_;
    w.presenter.tx_row_history = tx_row_history_;
    w.presenter.status_attribute = status_attribute_;
    w.sound.beeps = beeps_;
    w.stop.requested = false;

    auto& s = rig.station;
    Check(!s.HasPosted(), "nothing left posted");
    std::vector<std::string> queue = std::move(s.state.MsgQueue);
    std::vector<std::string> tx_chars = std::move(s.state.TxChars);
    s.state = state_;
    s.state.MsgQueue = std::move(queue);
    s.state.TxChars = std::move(tx_chars);
    control::RemakeStringArray(s.state.MsgQueue, queue_last_);
    control::RemakeStringArray(s.state.TxChars, tx_chars_last_);
    s.timer = timer_;
    s.video = video_;
    s.console.SetWindow(console_.window);
    s.console.Locate(console_.row, console_.column);
    s.console.SetColors(console_.attribute & 0x0F, console_.attribute >> 4, console_.border);
    s.console.SetCursorVisible(console_.cursor_visible);
    Check(s.console.attribute() == console_.attribute, "the console's colours put back");
    s.sends_in_progress = 0;
    s.handler_running = false;
    s.keyed = false;
    s.ack() = ack_;
    s.dsr_seen = dsr_seen_;
    s.held_keys.clear();
    s.held_line.reset();
    s.raw_sends.clear();
  }

  fake::Rig rig{"/1", true};
  RowCells row14{};
  RowCells row25{};
  std::string status_line;

 private:
  struct Console {
    platform::Window window;
    int row, column;
    std::uint8_t attribute;
    int border;
    bool cursor_visible;
  };
  // What the start left.
  platform::TimePoint now_{};
  platform::TimePoint stop_at_{};
  std::vector<fake::PortEvent> events_;
  bool dtr_ = false;
  bool rts_ = false;
  std::vector<std::pair<platform::TimePoint, std::string>> status_history_;
  std::vector<std::string> tx_row_history_;
  int status_attribute_ = 0;
  int beeps_ = 0;
  control::ProgramState state_;  // without its string arrays
  int queue_last_ = 0;
  int tx_chars_last_ = 0;
  control::EventTimer timer_;
  platform::VideoMemory video_;
  radio::AckCycle ack_{0};
  std::optional<bool> dsr_seen_;
  Console console_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static StartedStation started;
  auto& rig = started.rig;
  const RowCells& row14 = started.row14;
  const RowCells& row25 = started.row25;
  Reader in(data, size);
  if (in.Byte() & 1) control::ToggleFilterMode(rig.station);

  auto& world = rig.world;
  std::size_t received = 0;
  int chunks = 0;
  int mode_switches = 0;
  const auto within_budget = [&] {
    return received <= kReceiveBudget && chunks < kChunkBudget &&
           world.port.events.size() <= kPortEventBudget;
  };
  const auto receive = [&](const std::string& chunk) {
    received += chunk.size();
    ++chunks;
    world.port.Arrive(chunk);
    receive::ReceiveFromPort(rig.station);
    CheckStation(rig, row14, row25, started.status_line);
  };
  std::string chunk;
  while (!in.empty() && within_budget()) {
    const int record = in.Byte();
    if (record == 0xFF) {
      if (++mode_switches <= kModeSwitchBudget) control::ToggleFilterMode(rig.station);
    } else if (record == 0xFD) {
      for (int times = in.Byte() % 32 + 1; times > 0 && within_budget(); --times) {
        receive(chunk);
      }
    } else if (record == 0xFE) {
      std::size_t length = static_cast<std::size_t>(in.Byte()) << 8;
      length |= static_cast<std::size_t>(in.Byte());
      chunk = in.Take(length);
      receive(chunk);
    } else {
      chunk = in.Take(static_cast<std::size_t>(record));
      receive(chunk);
    }
  }

  static const std::string ack = radio::AckMessage() + '\r';
  for (const auto& event : world.port.events) {
    Check(event.kind != fake::PortEvent::kWrite || event.bytes == ack,
          "only acknowledgements are sent");
  }
  // Put back at the end, not the start: what the input made is freed by the
  // input, so libFuzzer's leak check does not run it a second time.
  started.Reset();
  return 0;
}
