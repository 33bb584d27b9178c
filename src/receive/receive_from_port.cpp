// The receive step: every waiting byte, shown raw in Unfiltered mode, or
// collected until a frame is complete in Filtered mode.

#include "radio/ack_cycle.h"
#include "receive/receive.h"
#include "screen/screen.h"

namespace receive {

namespace {
const std::string kSync{'\xaa', '\x55'};

void ShowUnfiltered(control::Station& station) {
  auto& s = station.state;
  auto& console = station.console;
  screen::ToReceiveWindow(station, screen::ReceiveCursor::kHiddenAtRxCol);
  console.Print(s.RxChunk);
  s.RxRow = console.CursorRow();
  s.RxCol = console.CursorColumn();
  // Keep the output position off the start of row 12, so that row 12 stays blank.
  if (s.RxRow == 12 && s.RxCol == 1) {
    console.LineEnd();
    s.RxRow = 11;
  }
  screen::ToTransmitWindow(station);
}

// Bytes in front of the first sync can never start a frame; without a sync only
// the last byte can (it may be the first half of one). True when it trimmed.
bool EnforceCap(std::string& buffer) {
  if (buffer.size() <= kRxBufferCap) return false;
  const auto sync = buffer.find(kSync);
  if (sync != std::string::npos) {
    buffer.erase(0, sync);
  } else {
    buffer.erase(0, buffer.size() - 1);
  }
  return true;
}

void SearchFrame(control::Station& station) {
  auto& s = station.state;
  // After a search that found no sync, the bytes searched can hold at most its
  // first half, as their last byte: search only from there, so that a slow
  // line costs the same per byte however full the buffer is.
  std::size_t from = s.RxPos == 0 && !s.RxBuffer.empty() ? s.RxBuffer.size() - 1 : 0;
  s.RxBuffer += s.RxChunk;
  if (EnforceCap(s.RxBuffer)) from = 0;
  const auto found = s.RxBuffer.find(kSync, from);
  s.RxPos = found == std::string::npos ? 0 : static_cast<int>(found) + 1;
  if (s.RxPos == 0) return;
  const int len = static_cast<int>(s.RxBuffer.size());
  if (len - s.RxPos < 6) return;
  if (AckAt(s.RxBuffer, s.RxPos)) {
    HandleReceivedFrame(station);
    return;
  }
  s.RxLength = s.RxBuffer.substr(static_cast<std::size_t>(s.RxPos - 1 + 5), 1);
  const int length = static_cast<unsigned char>(s.RxLength[0]);
  if (len - s.RxPos >= 6 + length) HandleReceivedFrame(station);
}
}  // namespace

bool AckAt(const std::string& buffer, int pos) {
  const auto at = static_cast<std::size_t>(pos - 1 + 8);
  return buffer.size() >= at + 3 && buffer.compare(at, 3, "ACK") == 0;
}

void ReceiveFromPort(control::Station& station) {
  auto& s = station.state;
  auto& port = station.io.port;
  const std::size_t waiting = port.BytesWaiting();
  s.RxChunk = waiting == 0 ? std::string{} : port.Read(waiting);
  if (!s.RxChunk.empty()) {
    station.ack().CarrierHeard();
    station.Raise(control::event::BytesReceived{.bytes = s.RxChunk});
  }
  if (s.FilterMode == 0) {
    ShowUnfiltered(station);
  } else {
    SearchFrame(station);
  }
}

}  // namespace receive
