#pragma once
// Seeded random numbers: splitmix64, so that one seed gives the same draws on
// every platform and standard library (the simulator's channel, the retry jitter).

#include <cstdint>
#include <string_view>

namespace platform {

class Random {
 public:
  // A stream of its own for each `stream` name under one seed.
  Random(std::uint64_t seed, std::string_view stream) : state_(seed ^ Fnv1a(stream)) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // 0 to `bound` - 1; `bound` must be positive.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }

  // True with `probability` (0 never draws true, 1 always does).
  bool Chance(double probability) {
    if (probability <= 0) return false;
    if (probability >= 1) return true;
    return static_cast<double>(Next() >> 11) * 0x1.0p-53 < probability;
  }

 private:
  static std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001B3ULL;
    }
    return hash;
  }

  std::uint64_t state_;
};

}  // namespace platform
