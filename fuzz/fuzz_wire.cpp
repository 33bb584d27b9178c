// The simulator's wire format under arbitrary datagrams, as anyone on the
// machine can send them to a station's socket: each goes through
// DecodeAirEvent, then into a simulated modem and the monitor's transmission
// builder at a moment the input chooses, exactly as the real-time modem and
// the monitor take them in. Every well-formed event must encode back to the
// datagram it came from; the modem's input and the monitor's lines stay
// bounded; UBSan watches every time computed on the way.
//
// Input: 8 bytes of the starting moment (little endian, CLOCK_MONOTONIC-like:
// the top two bits cleared), then records: a byte of milliseconds to move on
// (0xFF: key up or down our own radio instead), two bytes of length
// (big-endian), that many bytes of datagram. An input ends after 64 records or
// the largest datagram's worth of them: every record brings the modem's whole
// history up to date, and a long history costs more than it finds.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "sim/air_log.h"
#include "sim/sim_modem.h"
#include "sim/wire.h"

namespace {

using fuzz::Check;
using fuzz::Reader;

class FuzzClock : public sim::ModemClock {
 public:
  sim::TimePoint Now() override { return now; }
  void SleepUntil(sim::TimePoint time) override { now = std::max(now, time); }
  sim::TimePoint now{};
};

class NoAir : public sim::AirSink {
 public:
  void Transmit(const sim::AirEvent&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  std::uint64_t start = 0;
  for (int i = 0; i < 8; ++i) start |= static_cast<std::uint64_t>(in.Byte()) << (8 * i);
  FuzzClock clock;
  clock.now = sim::TimePoint{static_cast<std::int64_t>(start >> 2)};
  const sim::TimePoint origin = clock.now;
  NoAir air;
  sim::SimModem modem("FUZZ", "fuzz", clock, air, {}, 1);
  platform::LineSettings settings;
  settings.rts_on = false;
  modem.Open(settings);
  sim::AirLogBuilder builder;
  std::size_t lines = 0;

  std::size_t heard = 0;
  for (int record = 0; record < 64 && heard <= sim::kMaxDatagramBytes && !in.empty(); ++record) {
    const int step = in.Byte();
    if (step == 0xFF) {
      settings.rts_on = !settings.rts_on;
      modem.Open(settings);
    } else {
      clock.now += std::chrono::milliseconds(step);
    }
    const std::size_t length = static_cast<std::size_t>(in.Byte() << 8 | in.Byte());
    const std::string datagram = in.Take(length);
    heard += datagram.size();
    if (auto event = sim::DecodeAirEvent(datagram)) {
      Check(sim::EncodeAirEvent(*event) == datagram, "an event encodes to another datagram");
      modem.Hear(*event);
      if (sim::WithinWindow(event->time, clock.now, sim::kAirEventWindow)) {
        if (auto done = builder.Add(*event)) {
          lines += sim::FormatMonitorLine(*done, origin).size() > 0;
          Check(done->bytes.size() <=
                    sim::kTransmitTimeOut.count() / 1'000'000'000 * sim::kBytesPerSecond,
                "a transmission carried more than its time-out allows");
        }
      }
    }
    modem.Update(clock.now);
    for (const sim::Transmission& t : builder.Expire(clock.now)) {
      lines += sim::FormatMonitorLine(t, origin).size() > 0;
    }
    (void)modem.NextChange();
    (void)modem.DsrIsOn();
    Check(modem.BytesWaiting() <= sim::SimModem::kMaxInputBytes, "unbounded modem input");
    (void)modem.Read(modem.BytesWaiting() / 2);
  }
  (void)lines;
  return 0;
}
