#pragma once
// A simulated KM-450 radio modem behind the serial-port interface.
//
//  - RTS on keys the radio. The carrier is up kKeyUpTime later; only bytes that
//    start on the air after that are carried, bytes written earlier are lost.
//  - A byte takes 1/120 s on the air (1200 bit/s, 10 bits). Write returns when
//    its last byte has been sent, waiting on the modem clock. Only a request to
//    end the program (ModemClock::SleepUnlessStopped) ends it early: the bytes
//    not yet sent are discarded and the port is closed (DTR and RTS off) at once.
//  - A carrier that drops takes with it the bytes it had not finished sending.
//  - Half duplex: while keyed the radio hears nothing.
//  - DSR is on while the channel is clear (see Receiver for the exact rule).
//  - Close drops DTR and RTS and discards unread input; Open starts empty.
//    Bytes arriving while the port is closed are lost, and so are bytes beyond
//    kMaxInputBytes unread (an overrun).
//  - Transmit time-out: kTransmitTimeOut after key-up the transmitter stops;
//    bytes that would end later are not carried (RTS stays as it is).
//  - Air events timed outside kAirEventWindow of the modem's now, or beyond
//    the receiver's bounds, are dropped and counted (DroppedEvents()).
//
// The modem knows two neighbours: a ModemClock for its own time and waits, and
// an AirSink that carries its air events to the other stations. Whoever runs
// the channel (the virtual world, or the socket link on real time) brings the
// other stations' events in with Hear() and the time on with Update().
//
// Thread-safe between threads (ModemChannel::kBetweenThreads): the station's
// thread and the channel's thread may call at once.

#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "sim/air.h"
#include "sim/receiver.h"

namespace sim {

class ModemClock {
 public:
  virtual ~ModemClock() = default;
  virtual TimePoint Now() = 0;
  // Returns at `time`; nothing ends the wait early.
  virtual void SleepUntil(TimePoint time) = 0;
  // As SleepUntil, but false, early, when the program is asked to end meanwhile.
  virtual bool SleepUnlessStopped(TimePoint time) {
    SleepUntil(time);
    return true;
  }
};

class AirSink {
 public:
  virtual ~AirSink() = default;
  // Called from the transmitting station's thread, never with a modem locked.
  virtual void Transmit(const AirEvent& event) = 0;
};

// Told, under the modem's lock, what a poll on the port would now see. Calls
// must be quick and must not call back into the modem.
class ModemWakeHandler {
 public:
  virtual ~ModemWakeHandler() = default;
  virtual void InputReady(bool bytes_waiting) = 0;  // received bytes wait, or no longer
  virtual void DsrChanged() = 0;                    // DSR changed since it was last read
  virtual void DsrRead() = 0;                       // DSR was read
};

struct LineChange {
  TimePoint time{};
  bool dtr = false;
  bool rts = false;
  friend bool operator==(const LineChange&, const LineChange&) = default;
};

// What Update() brought.
struct ModemUpdate {
  bool bytes_delivered = false;  // into an open port
  bool dsr_changed = false;
};

// Who calls the modem. Between processes the station's thread and the
// channel's thread call at once, and air events arrive late by their time on
// the way. On the virtual channel one thread runs every station, and events
// are never late.
enum class ModemChannel { kBetweenThreads, kVirtual };

class SimModem : public platform::SerialPort {
 public:
  // Received bytes a closed-off reader may leave unread before they are lost.
  static constexpr std::size_t kMaxInputBytes = 65536;
  // LineHistory() keeps this many of the most recent line changes.
  static constexpr std::size_t kLineHistoryKept = 256;

  SimModem(std::string station, std::string channel, ModemClock& clock, AirSink& air,
           Impairments impairments, std::uint64_t seed,
           ModemChannel kind = ModemChannel::kBetweenThreads);

  // platform::SerialPort
  void Open(const platform::LineSettings& settings) override;
  void Close() override;
  std::size_t Write(std::string_view bytes) override;
  std::size_t BytesWaiting() override;
  std::string Read(std::size_t count) override;
  bool DsrIsOn() override;
  bool DsrNeedsPolling() const override { return false; }
  std::string Describe() const override;

  // The channel side.
  void Hear(const AirEvent& event);
  // `station` has left the channel (its socket is gone): its carrier drops now.
  void StationGone(const std::string& station);
  // Stations heard keyed with no key-down yet, to look after.
  std::vector<std::string> KeyedStations() const;
  bool AnyoneKeyed() const;
  ModemUpdate Update(TimePoint now);
  TimePoint NextChange();
  void SetWakeHandler(ModemWakeHandler* handler);
  // Changes what this station suffers from now on (a scenario turning faults off).
  void SetImpairments(Impairments impairments);

  // Observations for tests and tools.
  const std::string& station() const { return station_; }
  // The most recent line changes, at most kLineHistoryKept; the first ever is
  // the lines off at creation. LineChangeCount() counts every one ever made.
  std::vector<LineChange> LineHistory() const;
  std::uint64_t LineChangeCount() const;
  std::uint64_t DroppedEvents() const;
  bool IsOpen() const;
  bool Keyed() const;
  // DSR has changed since DsrIsOn() was last called (what a wake-up on DSR sees).
  bool DsrChangeUnread() const;

 private:
  ModemUpdate UpdateLocked(TimePoint now);
  void SetLinesLocked(TimePoint now, bool dtr, bool rts, AirEvent* event);
  void SignalInputLocked();

  const std::string station_;
  const std::string channel_;
  ModemClock& clock_;
  AirSink& air_;

  // A mutex taken only where two threads call.
  class Lock {
   public:
    explicit Lock(bool shared) : shared_(shared) {}
    void lock() {
      if (shared_) mutex_.lock();
    }
    void unlock() {
      if (shared_) mutex_.unlock();
    }

   private:
    const bool shared_;
    std::mutex mutex_;
  };
  mutable Lock mutex_;
  Receiver receiver_;
  // The receiver has been updated to receiver_updated_at_ and told nothing since.
  bool receiver_current_ = false;
  TimePoint receiver_updated_at_{};
  ModemWakeHandler* wake_ = nullptr;
  bool open_ = false;
  bool dtr_ = false;
  bool rts_ = false;
  bool dsr_unread_ = false;
  TimePoint keyed_at_{};
  TimePoint line_free_at_{};
  std::string input_;
  // Trimmed in halves: lines_ holds up to twice kLineHistoryKept.
  std::vector<LineChange> lines_;
  std::uint64_t lines_dropped_ = 0;
  std::uint64_t dropped_events_ = 0;
};

}  // namespace sim
