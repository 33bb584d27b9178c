// A virtual KM-450 on the far end of a pty: the simulator's modem (SimModem, on
// a channel between processes like --sim) with its serial side on a real pty
// whose modem lines come from the preload library (support/modem_lines).
//
//   virtual_km450 --channel C --station NAME --pty OUR_END --device PROGRAM_END
//                 --state STATE_FILE --control FIFO --log LOG --ready FILE
//                 [--signal-file FILE]
//   virtual_km450 --channel C --station NAME --jam MS     (a carrier, nothing else)
//
// The program's DTR and RTS drive the modem's Open/Close; the bytes it writes
// leave the line at 1200 bit/s (the modem takes each at its start on the line,
// and the output queue the program sees empties as they end); bytes from the
// air go into the pty; DSR follows the modem.
//
// The log has one line per edge of the program's lines, per change of DSR, per
// keyed send and per new holder of the device ("holder pid=N"):
//   edge t=NS dtr=D rts=R
//   dsr t=NS on=B
//   send rts_on=NS first=NS last_end=NS rts_off=NS bytes=N opened=O
// (first and last_end are 0 when nothing was written while RTS was on; O is 1
// when RTS came up together with DTR, as the opening of a serial port raises both).
// Commands on the control FIFO, one a line: "dsr off" (held off whatever the
// air does), "dsr free", "wait refused" / "wait ok" (TIOCMIWAIT), "transmitter
// silent" (TIOCSERGETLSR never says the transmitter is empty), "lose now",
// "lose write" (at the next byte written while keyed), "lose tail" (once a
// keyed send's bytes have all left the line): the device goes away;
// "signal PHASE NUMBER": the signal to the program holding the device, in the
// next keyed send's lead (250 ms after RTS on), write (100 ms after its first
// byte started), drain (as its last byte starts) or tail (100 ms after its last
// byte ended), logged as "signal t=NS phase=PHASE"; with --signal-file FILE the
// holder is out of reach (a program in an emulated machine, whose emulator holds
// the device here): FILE is written with the signal's number instead, for
// whoever relays it; "stats": logged as
// "stats waits=N reads=N" (TIOCMIWAIT calls and TIOCMGET reads so far).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "sim/posix/channel_socket.h"
#include "sim/posix/event_flag.h"
#include "sim/posix/monotonic_modem_clock.h"
#include "sim/wire.h"
#include "support/modem_lines/controller.h"

namespace {

using sim::TimePoint;

constexpr auto kFeedAhead = std::chrono::milliseconds(1);

// The serial line paces the bytes here: the modem is handed each at its start.
class LinePacedClock : public sim::ModemClock {
 public:
  TimePoint Now() override { return sim::MonotonicNow(); }
  void SleepUntil(TimePoint) override {}
};

std::int64_t Ns(TimePoint t) {
  return t.count();
}

struct Options {
  std::map<std::string, std::string> values;
  std::string Get(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) throw std::runtime_error("missing --" + name);
    return it->second;
  }
  bool Has(const std::string& name) const { return values.count(name) != 0; }
};

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name.rfind("--", 0) != 0) throw std::runtime_error("unexpected " + name);
    options.values[name.substr(2)] = argv[i + 1];
  }
  return options;
}

int StopSignalFd() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

// The other stations' air events into the modem, on a thread of its own.
class ChannelPump {
 public:
  ChannelPump(sim::ChannelSocket& socket, sim::SimModem& modem)
      : socket_(socket), modem_(modem), thread_([this] { Run(); }) {}
  ~ChannelPump() {
    stop_.Raise();
    thread_.join();
  }

 private:
  void Run() {
    for (;;) {
      pollfd fds[2] = {{socket_.fd(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
      const TimePoint next = modem_.NextChange();
      timespec timeout{};
      if (next != platform::kNever) timeout = sim::ToTimespec(next - sim::MonotonicNow());
      ::ppoll(fds, 2, next == platform::kNever ? nullptr : &timeout, nullptr);
      if (fds[1].revents != 0) return;
      while (auto datagram = socket_.Receive()) {
        if (auto event = sim::DecodeAirEvent(*datagram)) modem_.Hear(*event);
      }
      modem_.Update(sim::MonotonicNow());
    }
  }

  sim::ChannelSocket& socket_;
  sim::SimModem& modem_;
  sim::EventFlag stop_{"stopping the channel pump"};
  std::thread thread_;
};

// Raises a flag whenever the shared lines change.
class LinesWatch {
 public:
  explicit LinesWatch(modem_lines::SharedLines& lines)
      : lines_(lines), thread_([this] { Run(); }) {}
  ~LinesWatch() {
    stop_ = true;
    modem_lines::Announce(lines_);
    thread_.join();
  }
  int fd() const { return changed_.fd(); }
  void Lower() { changed_.Lower(); }

 private:
  void Run() {
    std::uint32_t seen = lines_.sequence.load() - 1;
    while (!stop_) {
      const std::uint32_t now = lines_.sequence.load();
      if (now != seen) {
        changed_.Raise();
        seen = now;
      }
      modem_lines::WaitForChange(lines_, seen, 1'000'000'000);
    }
  }

  modem_lines::SharedLines& lines_;
  sim::EventFlag changed_{"line changes"};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Flags : sim::ModemWakeHandler {
  void InputReady(bool waiting) override { waiting ? input.Raise() : input.Lower(); }
  void DsrChanged() override { dsr.Raise(); }
  void DsrRead() override { dsr.Lower(); }
  sim::EventFlag input{"received bytes"};
  sim::EventFlag dsr{"DSR changes"};
};

struct Send {
  std::int64_t rts_on = 0;
  std::int64_t first = 0;
  std::int64_t last_end = 0;
  std::size_t bytes = 0;
  bool opened = false;  // RTS came up with DTR: the kernel's opening of the port
};

class VirtualModem {
 public:
  explicit VirtualModem(const Options& o)
      : station_(o.Get("station")),
        socket_(o.Get("channel"), station_),
        modem_(station_, o.Get("channel"), clock_, sink_, {}, 1),
        lines_(o.Get("state"), o.Get("device")),
        log_(o.Get("log")),
        control_path_(o.Get("control")),
        signal_file_(o.Has("signal-file") ? o.Get("signal-file") : "") {
    pty_ = ::open(o.Get("pty").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty_ < 0)
      throw std::runtime_error("cannot open " + o.Get("pty") + ": " + std::strerror(errno));
    ::unlink(control_path_.c_str());
    if (::mkfifo(control_path_.c_str(), 0600) != 0)
      throw std::runtime_error("cannot make the FIFO");
    control_ = ::open(control_path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    modem_.SetWakeHandler(&flags_);
    lines_.SetDsr(modem_.DsrIsOn());
  }
  ~VirtualModem() {
    if (modem_.IsOpen()) modem_.Close();
    modem_.SetWakeHandler(nullptr);
    ::unlink(control_path_.c_str());
    if (pty_ >= 0) ::close(pty_);
    if (holder_fd_ >= 0) ::close(holder_fd_);
  }

  void Run(int stop_fd) {
    for (;;) {
      WatchHolder();
      pollfd fds[7] = {{stop_fd, POLLIN, 0},           {watch_.fd(), POLLIN, 0},
                       {flags_.input.fd(), POLLIN, 0}, {flags_.dsr.fd(), POLLIN, 0},
                       {control_, POLLIN, 0},          {pty_, POLLIN, 0},
                       {holder_fd_, POLLIN, 0}};
      const TimePoint next = NextLineEvent();
      timespec timeout{};
      if (next != platform::kNever) timeout = sim::ToTimespec(next - sim::MonotonicNow());
      ::ppoll(fds, 7, next == platform::kNever ? nullptr : &timeout, nullptr);
      if (fds[0].revents != 0) return;
      if (fds[1].revents != 0) {
        watch_.Lower();
        TakeEdges();
      }
      if (fds[6].revents != 0) {
        ::close(holder_fd_);
        holder_fd_ = -1;
        lines_.HolderGone();
        TakeEdges();
      }
      if (fds[5].revents != 0) ReadProgram();
      if (fds[4].revents != 0) ReadControl();
      RunLine();
      DeliverAir();
      UpdateDsr();
    }
  }

 private:
  void Log(const std::string& line) { log_ << line << std::endl; }

  void WatchHolder() {
    const int holder = lines_.shared().holder.load();
    if (holder == holder_ || holder == 0) return;
    if (holder_fd_ >= 0) ::close(holder_fd_);
    holder_ = holder;
    holder_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, holder, 0));
    Log("holder pid=" + std::to_string(holder));
  }

  void TakeEdges() {
    for (const auto& edge : lines_.TakeEdges()) {
      const bool dtr = (edge.lines & TIOCM_DTR) != 0;
      const bool rts = (edge.lines & TIOCM_RTS) != 0;
      Log("edge t=" + std::to_string(edge.time_ns) + " dtr=" + std::to_string(dtr) +
          " rts=" + std::to_string(rts));
      const bool opened = dtr && !dtr_;
      dtr_ = dtr;
      if (rts && !send_) {
        send_ = Send{edge.time_ns, 0, 0, 0, opened};
        if (!opened) Arm("lead", TimePoint{edge.time_ns} + std::chrono::milliseconds(250));
      }
      if (!rts && send_) {
        Log("send rts_on=" + std::to_string(send_->rts_on) + " first=" +
            std::to_string(send_->first) + " last_end=" + std::to_string(send_->last_end) +
            " rts_off=" + std::to_string(edge.time_ns) + " bytes=" + std::to_string(send_->bytes) +
            " opened=" + std::to_string(send_->opened));
        send_.reset();
      }
      if (!dtr) {
        if (modem_.IsOpen() || modem_.Keyed()) modem_.Close();
      } else {
        platform::LineSettings settings;
        settings.rts_on = rts;
        if (!modem_.IsOpen() || modem_.Keyed() != rts) modem_.Open(settings);
      }
    }
  }

  void ReadProgram() {
    char buffer[4096];
    const ssize_t n = ::read(pty_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) queue_.push_back({read_count_++, buffer[i]});
  }

  // The UART: hands the modem each byte at its start and counts it sent at its end.
  void RunLine() {
    const TimePoint now = sim::MonotonicNow();
    const std::uint64_t flushed = lines_.Flushed();
    while (!queue_.empty() && queue_.front().index < flushed) {
      queue_.pop_front();
      done_ = std::max(done_, flushed);
    }
    while (!queue_.empty() && line_free_ - kFeedAhead <= now) {
      const auto byte = queue_.front();
      queue_.pop_front();
      const TimePoint start = std::max(now, line_free_);
      line_free_ = sim::ByteStart(start, 1);
      on_line_.push_back({byte.index, line_free_});
      if (modem_.IsOpen()) modem_.Write(std::string(1, byte.value));
      if (send_ && (lines_.ProgramLines() & TIOCM_RTS)) {
        if (send_->bytes++ == 0) {
          send_->first = Ns(start);
          Arm("write", start + std::chrono::milliseconds(100));
        }
        send_->last_end = Ns(line_free_);
        if (queue_.empty()) Arm("drain", start + std::chrono::milliseconds(1));
        if (lose_ == "write") Lose();
      }
    }
    bool ended = false;
    while (!on_line_.empty() && on_line_.front().end <= now) {
      done_ = std::max(done_, on_line_.front().index + 1);
      on_line_.pop_front();
      ended = true;
    }
    if (ended || done_ != lines_.shared().sent.load()) lines_.SetSent(done_);
    if (ended && on_line_.empty() && queue_.empty() && send_) {
      if (lose_ == "tail") Lose();
      Arm("tail", now + std::chrono::milliseconds(100));
    }
    if (signal_at_ <= now) {
      signal_at_ = platform::kNever;
      if (!signal_file_.empty()) {
        const std::string part = signal_file_ + ".part";
        std::ofstream(part) << signal_number_ << "\n";
        std::rename(part.c_str(), signal_file_.c_str());
      } else if (holder_ > 0) {
        ::kill(holder_, signal_number_);
      }
      Log("signal t=" + std::to_string(Ns(now)) + " phase=" + signal_phase_);
      signal_phase_.clear();
    }
  }

  void Arm(const std::string& phase, TimePoint at) {
    if (phase == signal_phase_ && signal_at_ == platform::kNever) signal_at_ = at;
  }

  TimePoint NextLineEvent() const {
    TimePoint next = platform::kNever;
    if (!on_line_.empty()) next = on_line_.front().end;
    if (!queue_.empty()) next = std::min(next, line_free_ - kFeedAhead);
    return std::min(next, signal_at_);
  }

  void DeliverAir() {
    const std::size_t waiting = modem_.BytesWaiting();
    if (waiting == 0 || pty_ < 0) return;
    const std::string bytes = modem_.Read(waiting);
    if (::write(pty_, bytes.data(), bytes.size()) < 0 && errno != EAGAIN) Lose();
  }

  void UpdateDsr() {
    const bool on = modem_.DsrIsOn() && !dsr_held_off_;
    if (on != lines_.Dsr())
      Log("dsr t=" + std::to_string(Ns(sim::MonotonicNow())) + " on=" + std::to_string(on));
    lines_.SetDsr(on);
  }

  void ReadControl() {
    char buffer[512];
    const ssize_t n = ::read(control_, buffer, sizeof buffer);
    if (n <= 0) return;
    commands_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = commands_.find('\n')) != std::string::npos;) {
      const std::string command = commands_.substr(0, end);
      commands_.erase(0, end + 1);
      if (command == "dsr off") dsr_held_off_ = true;
      if (command == "dsr free") dsr_held_off_ = false;
      if (command == "wait refused") lines_.SetWaitRefused(true);
      if (command == "wait ok") lines_.SetWaitRefused(false);
      if (command == "transmitter silent") lines_.SetTransmitterSilent(true);
      if (command == "lose now") Lose();
      if (command.rfind("lose ", 0) == 0 && command != "lose now") lose_ = command.substr(5);
      if (command.rfind("signal ", 0) == 0) {
        const std::size_t blank = command.find(' ', 7);
        signal_phase_ = command.substr(7, blank - 7);
        signal_number_ = std::stoi(command.substr(blank + 1));
        signal_at_ = platform::kNever;
      }
      if (command == "stats") {
        Log("stats waits=" + std::to_string(lines_.shared().waits_entered.load()) +
            " reads=" + std::to_string(lines_.shared().reads.load()));
      }
      Log("command " + command);
    }
  }

  // The device goes away: the pty pair's relay sees our end close and ends.
  void Lose() {
    lose_.clear();
    lines_.SetGone();
    if (pty_ >= 0) ::close(pty_);
    pty_ = -1;
    Log("lost");
  }

  struct QueuedByte {
    std::uint64_t index;
    char value;
  };
  struct OnLine {
    std::uint64_t index;
    TimePoint end;
  };

  std::string station_;
  LinePacedClock clock_;
  sim::ChannelSocket socket_;
  sim::ChannelAirSink sink_{socket_};
  sim::SimModem modem_;
  Flags flags_;
  modem_lines::Controller lines_;
  LinesWatch watch_{lines_.shared()};
  std::ofstream log_;
  std::string control_path_;
  std::string signal_file_;
  int pty_ = -1;
  int control_ = -1;
  int holder_ = 0;
  int holder_fd_ = -1;
  std::string commands_;
  std::string lose_;
  bool dsr_held_off_ = false;
  std::deque<QueuedByte> queue_;
  std::deque<OnLine> on_line_;
  std::uint64_t read_count_ = 0;
  std::uint64_t done_ = 0;
  TimePoint line_free_{};
  std::optional<Send> send_;
  bool dtr_ = false;
  std::string signal_phase_;
  int signal_number_ = 0;
  TimePoint signal_at_ = platform::kNever;
  ChannelPump pump_{socket_, modem_};
};

void Jam(const Options& o, int stop_fd) {
  LinePacedClock clock;
  sim::ChannelSocket socket(o.Get("channel"), o.Get("station"));
  sim::ChannelAirSink sink(socket);
  sim::SimModem modem(o.Get("station"), o.Get("channel"), clock, sink, {}, 1);
  platform::LineSettings keyed;
  modem.Open(keyed);
  pollfd fd{stop_fd, POLLIN, 0};
  ::poll(&fd, 1, std::stoi(o.Get("jam")));
  modem.Close();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = Parse(argc, argv);
    const int stop_fd = StopSignalFd();
    if (options.Has("jam")) {
      Jam(options, stop_fd);
      return 0;
    }
    VirtualModem modem(options);
    std::ofstream(options.Get("ready")) << "ready\n";
    modem.Run(stop_fd);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "virtual_km450: " << e.what() << "\n";
    return 1;
  }
}
