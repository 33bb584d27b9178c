// The PC text console: printing into a window, wrapping, and scrolling it.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/text_console.h"
#include "platform/video_memory.h"

namespace {

// The receive window of the main screen: 80 columns, rows 2 to 13.
constexpr platform::Window kWindow{1, 2, 80, 13};

struct Console {
  Console() {
    console.SetWindow(kWindow);
    console.SetColors(7, 1, 0);
  }
  platform::VideoMemory video;
  platform::TextConsole console{video};
};

// One character at a time, as a slow line delivers them: wraps every 80 and
// scrolls every 960 characters, so the scroll is in the average.
void PrintCharacter(benchmark::State& state) {
  Console c;
  char glyph = 0x21;
  for (auto _ : state) {
    c.console.Print(std::string_view(&glyph, 1));
    glyph = glyph == 0x7E ? 0x21 : static_cast<char>(glyph + 1);
  }
  benchmark::DoNotOptimize(c.video.cells().data());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(PrintCharacter);

// A whole text per call. Arg: its length (short, a row, a burst of 4096).
void PrintText(benchmark::State& state) {
  Console c;
  std::string text(static_cast<std::size_t>(state.range(0)), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(0x21 + i % 94);
  for (auto _ : state) c.console.Print(text);
  benchmark::DoNotOptimize(c.video.cells().data());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(PrintText)->Arg(8)->Arg(78)->Arg(4096);

// A line end at the bottom row: one scroll of the window.
void ScrollWindow(benchmark::State& state) {
  Console c;
  c.console.Locate(kWindow.height(), 1);
  for (auto _ : state) c.console.LineEnd();
  benchmark::DoNotOptimize(c.video.cells().data());
}
BENCHMARK(ScrollWindow);

void ClearWindow(benchmark::State& state) {
  Console c;
  for (auto _ : state) c.console.Clear();
  benchmark::DoNotOptimize(c.video.cells().data());
}
BENCHMARK(ClearWindow);

}  // namespace
