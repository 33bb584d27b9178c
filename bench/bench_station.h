#pragma once
// A started station on devices that do nothing but hold received bytes, for
// micro-benchmarks of the engine's hot paths: no clock moves, no key comes,
// nothing is presented, every write vanishes.

#include <string>

#include "control/control.h"
#include "station/assembly.h"

namespace bench {

class StillClock final : public platform::TickClock {
 public:
  platform::TimePoint Now() override { return {}; }
  void Idle(platform::TimePoint, platform::WakeOn) override {}
};

// Bytes put into `input` are what the station receives next.
class BytePort final : public platform::SerialPort {
 public:
  void Open(const platform::LineSettings&) override { input.clear(); }
  void Close() override { input.clear(); }
  std::size_t Write(std::string_view bytes) override { return bytes.size(); }
  std::size_t BytesWaiting() override { return input.size(); }
  std::string Read(std::size_t count) override {
    std::string out = input.substr(0, count);
    input.erase(0, count);
    return out;
  }
  bool DsrIsOn() override { return true; }
  bool DsrNeedsPolling() const override { return false; }
  std::string Describe() const override { return "benchmark port"; }

  std::string input;
};

// A station after Startup, assembled as every run is: main screen drawn,
// Filtered mode, port open.
struct Rig {
  Rig() { control::Startup(station); }

  static station::Description DescriptionOf(StillClock& clock, BytePort& port) {
    control::StationConfig config;
    config.command_tail = "/1";
    config.ignore_dsr = true;
    return station::Description(station::Devices(clock, port), std::move(config));
  }

  StillClock clock;
  BytePort port;
  station::Assembly assembly{DescriptionOf(clock, port)};
  control::Station& station = assembly.station();
};

}  // namespace bench
