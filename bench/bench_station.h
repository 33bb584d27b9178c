#pragma once
// A started station on services that do nothing but hold received bytes, for
// micro-benchmarks of the engine's hot paths: no clock moves, no key comes,
// nothing is presented, every write vanishes.

#include <string>

#include "control/control.h"
#include "platform/services.h"

namespace bench {

class StillClock final : public platform::TickClock {
 public:
  platform::TimePoint Now() override { return {}; }
  void Idle(platform::TimePoint, platform::WakeOn) override {}
};

class NoKeys final : public platform::Keyboard {
 public:
  std::string Poll() override { return {}; }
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

class Blind final : public platform::Presenter {
 public:
  void Present(const platform::VideoMemory&, const platform::TextConsole&) override {}
};

class Silent final : public platform::Sound {
 public:
  void Beep() override {}
};

class NeverStop final : public platform::StopSignal {
 public:
  bool Requested() override { return false; }
};

class EveryPort final : public platform::PortPresence {
 public:
  bool Present(int) override { return true; }
};

// A station after Startup: main screen drawn, Filtered mode, port open.
struct Rig {
  Rig() { control::Startup(station); }

  StillClock clock;
  NoKeys keyboard;
  BytePort port;
  Blind presenter;
  Silent sound;
  NeverStop stop;
  EveryPort presence;
  platform::Services services{clock, keyboard, port, presenter, sound, stop, presence};
  control::Station station{services, control::StationConfig{"/1", true}};
};

}  // namespace bench
