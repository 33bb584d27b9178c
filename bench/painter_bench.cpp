// The presenter: bringing a screen on a pseudo-terminal up to date
// with video memory when nothing, one row, a scrolled window or everything
// changed. What the painter writes is read off the pty's other end by a thread and
// counted (bytes per paint), so the cost of the write into the pty is in.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/posix/screen_painter.h"
#include "platform/posix/terminal_output.h"
#include "platform/posix/terminfo.h"
#include "platform/text_console.h"

namespace {

// An xterm-256color of 80 x 25 on a pty whose output is read and dropped.
class ScreenOnPty {
 public:
  ScreenOnPty() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    reader_ = std::thread([this] { Drain(); });
    setenv("TERM", "xterm-256color", 1);
    if (!posix::LoadTerminfo(slave_)) throw std::runtime_error("no terminfo for xterm-256color");
    output_ = std::make_unique<posix::TerminalOutput>(slave_);
    painter_ = std::make_unique<posix::ScreenPainter>(posix::Glyphs::kUnicode, 256, *output_);
    painter_->Resize(25, 80);
  }
  ~ScreenOnPty() {
    painter_.reset();
    output_.reset();  // its own descriptor of the pty's terminal end
    posix::UnloadTerminfo();
    stop_ = true;
    close(slave_);  // the last of the terminal end: the reader's read() ends with EIO
    reader_.join();
    close(master_);
  }
  ScreenOnPty(const ScreenOnPty&) = delete;
  ScreenOnPty& operator=(const ScreenOnPty&) = delete;

  // A paint, written to the pty.
  void Paint(const platform::VideoMemory& video, const platform::TextConsole& console) {
    painter_->Paint(video, console);
    output_->Flush(std::chrono::milliseconds(100));
  }

  // Bytes written since the last call, once the reader has caught up.
  long TakeBytes() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return bytes_.exchange(0);
  }

 private:
  void Drain() {
    char buffer[65536];
    while (!stop_) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      bytes_ += n;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<posix::TerminalOutput> output_;
  std::unique_ptr<posix::ScreenPainter> painter_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<long> bytes_{0};
};

// A screen full of text in the main screen's colours, shifted by `offset`.
void Fill(platform::VideoMemory& video, int offset) {
  for (int i = 0; i < platform::kScreenCells; ++i) {
    const auto glyph = static_cast<std::uint8_t>(0x21 + (i + offset) % 94);
    const auto attribute =
        static_cast<std::uint8_t>(i / platform::kScreenColumns < 13 ? 0x17 : 0x07);
    video[i] = platform::MakeCell(glyph, attribute);
  }
}

// A screen painted once, so that each benchmark measures only what follows.
struct PaintedScreen {
  explicit PaintedScreen(int offset) {
    Fill(video, offset);
    screen_on_pty.Paint(video, console);
    screen_on_pty.TakeBytes();
  }
  void Paint() { screen_on_pty.Paint(video, console); }

  ScreenOnPty screen_on_pty;
  platform::VideoMemory video;
  platform::TextConsole console{video};
};

void Report(benchmark::State& state, ScreenOnPty& screen_on_pty) {
  state.counters["bytes_per_paint"] =
      static_cast<double>(screen_on_pty.TakeBytes()) / static_cast<double>(state.iterations());
}

void PaintUnchanged(benchmark::State& state) {
  PaintedScreen screen(0);
  for (auto _ : state) screen.Paint();
  Report(state, screen.screen_on_pty);
}
BENCHMARK(PaintUnchanged);

// A row of the receive window changes, as a received line does.
void PaintOneRow(benchmark::State& state) {
  PaintedScreen screen(0);
  int offset = 0;
  for (auto _ : state) {
    offset = (offset + 1) % 94;
    for (int c = 1; c <= platform::kScreenColumns; ++c) {
      screen.video.At(5, c) =
          platform::MakeCell(static_cast<std::uint8_t>(0x21 + (c + offset) % 94), 0x17);
    }
    screen.Paint();
  }
  Report(state, screen.screen_on_pty);
}
BENCHMARK(PaintOneRow);

// The receive window scrolled by one row: eleven rows change, each to what
// the row below showed before.
void PaintScrolledWindow(benchmark::State& state) {
  PaintedScreen screen(0);
  auto& console = screen.console;
  console.SetWindow({1, 2, 80, 13});
  console.SetColors(7, 1, 0);
  console.Locate(12, 1);
  std::string row(80, '\0');
  int offset = 0;
  for (auto _ : state) {
    offset = (offset + 7) % 94;
    for (int c = 0; c < 80; ++c)
      row[static_cast<std::size_t>(c)] = static_cast<char>(0x21 + (c + offset) % 94);
    console.Print(row);
    screen.Paint();
  }
  Report(state, screen.screen_on_pty);
}
BENCHMARK(PaintScrolledWindow);

// Every cell changes.
void PaintFullScreen(benchmark::State& state) {
  int offset = 0;
  PaintedScreen screen(offset);
  for (auto _ : state) {
    offset = (offset + 1) % 94;
    Fill(screen.video, offset);
    screen.Paint();
  }
  Report(state, screen.screen_on_pty);
}
BENCHMARK(PaintFullScreen);

}  // namespace
