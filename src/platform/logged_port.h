#pragma once
// The traffic log: a serial port that passes every call on to the real one and
// writes a line for what this station put on the line and took from it, for
// field tests on real radios. Times are seconds on the station's clock.
//
//   12.345 tx lead=494 data=83 tail=275 bytes=10: AA 55 01 27 FF 03 61 62 63 0D
//   13.512 rx bytes=12: AA 55 30 31 30 31 30 31 41 43 4B 0D
//   18.010 event mode unfiltered
//
// A "tx" line is one keyed send in the monitor's line format, measured here:
// key-up is the Open with RTS on, the bytes go from the start of Write to its
// return, key-down is the next call that drops RTS (Close, or an Open without
// RTS); the line is written at key-down. A Write outside a keyed send is a line
// of its own with no lead and no tail. An "rx" line is one non-empty Read. Event
// lines come from Event(), fed by the station's observers and by main.
//
// Lines go to the sink as soon as they are complete. A sink that throws
// platform::PlatformError ends the program like a failing port; the log file
// (posix/log_file.h) instead stops, and the run goes on.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace platform {

// Where the log's lines go: each one written out at once, without its line end.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void WriteLine(std::string_view line) = 0;
};

class LoggedPort final : public SerialPort {
 public:
  LoggedPort(SerialPort& inner, TickClock& clock, LineSink& sink)
      : inner_(inner), clock_(clock), sink_(sink) {}

  void Open(const LineSettings& settings) override;
  void Close() override;
  std::size_t Write(std::string_view bytes) override;
  std::size_t BytesWaiting() override { return inner_.BytesWaiting(); }
  std::string Read(std::size_t count) override;
  bool DsrIsOn() override { return inner_.DsrIsOn(); }
  bool DsrNeedsPolling() const override { return inner_.DsrNeedsPolling(); }
  std::string Describe() const override { return inner_.Describe(); }

  // "SECONDS event TEXT" ("time-out", "mode filtered", "start log=2 ...").
  void Event(std::string_view text);
  // The same at a moment read before (not after the last line's).
  void EventAt(TimePoint at, std::string_view text);
  // "SECONDS stats FIGURES": the figures of the run at its end, at the
  // moment they were taken.
  void StatsAt(TimePoint at, std::string_view figures);
  // Told the key-up and key-down of every tx line as it is written, so that
  // whoever counts keyed time counts the moments the log shows.
  void OnKeyed(std::function<void(TimePoint key_up, TimePoint key_down)> keyed) {
    keyed_ = std::move(keyed);
  }

 private:
  struct Send {
    TimePoint key_up{};
    std::optional<TimePoint> first_byte_start;
    TimePoint last_byte_end{};
    std::string bytes;
  };

  // Writes the line of the keyed send in progress, if any, with key-down now.
  void EndSend();
  std::string Stamp();

  SerialPort& inner_;
  TickClock& clock_;
  LineSink& sink_;
  std::optional<Send> send_;
  std::function<void(TimePoint, TimePoint)> keyed_;
};

}  // namespace platform
