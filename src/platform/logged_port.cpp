/*
 * Each call goes to the inner port first, and the log line is made from what really happened. An
 * Open with RTS on starts a send, Write adds its bytes and times to it, and the next Open or Close
 * ends it through EndSend, which writes the line and then tells keyed_.
 */
#include "platform/logged_port.h"

#include "platform/monitor_line.h"

namespace platform {

namespace {
// The clock starts with the program: its zero is the log's.
constexpr TimePoint kOrigin{};
}  // namespace

void LoggedPort::Open(const LineSettings& settings) {
  inner_.Open(settings);
  EndSend();
  if (settings.rts_on) {
    send_.emplace(Send{});
    send_->key_up = clock_.Now();
  }
}

void LoggedPort::Close() {
  inner_.Close();
  EndSend();
}

std::size_t LoggedPort::Write(std::string_view bytes) {
  const TimePoint start = clock_.Now();
  const std::size_t sent = inner_.Write(bytes);
  const TimePoint end = clock_.Now();
  // A write cut short logs what went, not what was meant to.
  bytes = bytes.substr(0, sent);
  // Outside a keyed send, key-up equals the start and key-down the end, which makes lead and tail
  // 0.
  if (!send_) {
    sink_.WriteLine(FormatMonitorLine({"tx", start, start, end, end, bytes}, kOrigin));
    if (keyed_) keyed_(start, end);
    return sent;
  }
  // Of several writes in one send, the first start and the last end count, so pauses between them
  // are part of data.
  if (!send_->first_byte_start) send_->first_byte_start = start;
  send_->last_byte_end = end;
  send_->bytes += bytes;
  return sent;
}

std::string LoggedPort::Read(std::size_t count) {
  std::string bytes = inner_.Read(count);
  if (!bytes.empty()) sink_.WriteLine(Stamp() + " rx " + FormatBytes(bytes));
  return bytes;
}

void LoggedPort::Event(std::string_view text) {
  sink_.WriteLine(Stamp() + " event " + std::string(text));
}

void LoggedPort::StatsAt(TimePoint at, std::string_view figures) {
  sink_.WriteLine(FormatSeconds(at, kOrigin) + " stats " + std::string(figures));
}

void LoggedPort::EventAt(TimePoint at, std::string_view text) {
  sink_.WriteLine(FormatSeconds(at, kOrigin) + " event " + std::string(text));
}

void LoggedPort::EndSend() {
  if (!send_) return;
  const Send send = std::move(*send_);
  // Cleared before the sink is called, so a sink that throws cannot leave a send to be logged
  // twice.
  send_.reset();
  const TimePoint key_down = clock_.Now();
  // Without a Write both moments fall on key-down: keyed for 500 ms, it shows lead=500 data=0
  // tail=0.
  const TimePoint first = send.first_byte_start.value_or(key_down);
  const TimePoint last = send.first_byte_start ? send.last_byte_end : key_down;
  sink_.WriteLine(
      FormatMonitorLine({"tx", send.key_up, first, last, key_down, send.bytes}, kOrigin));
  if (keyed_) keyed_(send.key_up, key_down);
}

std::string LoggedPort::Stamp() {
  return FormatSeconds(clock_.Now(), kOrigin);
}

}  // namespace platform
