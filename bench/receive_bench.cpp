// The receive step: the frame search over a growing receive buffer, and
// received bytes shown in Unfiltered mode.

#include <benchmark/benchmark.h>

#include <random>

#include "bench_station.h"
#include "receive/receive.h"

namespace {

// Random bytes, as noise on a radio line is, with every sync taken out.
std::string Noise(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if (bytes[i - 1] == '\xaa' && bytes[i] == '\x55') bytes[i] = '\x56';
  }
  if (!bytes.empty() && bytes.back() == '\xaa') bytes.back() = 'n';
  return bytes;
}

constexpr std::size_t kBytesPerRound = 256;

// Args: how full the buffer is before the round, and the bytes read per
// receive step (1: a slow line read on every pass; 64: a burst). The round
// takes the buffer from that fill to 256 bytes more, always below the cap,
// so time per byte at each fill shows whether the search stays flat.
void FrameSearch(benchmark::State& state) {
  bench::Rig rig;
  const auto fill = static_cast<std::size_t>(state.range(0));
  const auto chunk = static_cast<std::size_t>(state.range(1));
  const std::string before = Noise(fill, 1);
  const std::string arriving = Noise(kBytesPerRound, 2);
  auto& s = rig.station.state;
  s.RxBuffer = before;
  for (auto _ : state) {
    s.RxBuffer.resize(fill);  // back to the fill without copying: the noise stays
    s.RxPos = 0;
    for (std::size_t at = 0; at < kBytesPerRound; at += chunk) {
      rig.port.input.assign(arriving, at, chunk);
      receive::ReceiveFromPort(rig.station);
    }
    benchmark::DoNotOptimize(s.RxBuffer.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBytesPerRound));
  state.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<std::int64_t>(kBytesPerRound)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FrameSearch)->ArgsProduct({{0, 1024, 2048, 3072, 3800}, {1, 64}});

// Noise without a sync past the cap: the buffer is trimmed and grows again.
void FrameSearchPastTheCap(benchmark::State& state) {
  bench::Rig rig;
  const std::string arriving = Noise(receive::kRxBufferCap * 4, 3);
  std::size_t at = 0;
  for (auto _ : state) {
    rig.port.input.assign(1, arriving[at]);
    receive::ReceiveFromPort(rig.station);
    at = (at + 1) % arriving.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(FrameSearchPastTheCap);

// Unfiltered mode: every byte straight into the receive window, which wraps
// and scrolls. Arg: bytes per receive step.
void ShowUnfiltered(benchmark::State& state) {
  bench::Rig rig;
  rig.station.state.FilterMode = 0;
  const auto chunk = static_cast<std::size_t>(state.range(0));
  std::string bytes(chunk, '\0');
  for (std::size_t i = 0; i < chunk; ++i) bytes[i] = static_cast<char>(0x21 + i % 94);
  for (auto _ : state) {
    rig.port.input = bytes;
    receive::ReceiveFromPort(rig.station);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk));
}
BENCHMARK(ShowUnfiltered)->Arg(1)->Arg(64)->Arg(4096);

}  // namespace
