// Randomized runs on virtual time, each derived from one seed.
//
// Faulty channel: two or three stations with random operators (typing,
// backspace, Enter, long messages, F2, F4, the help page, Beacon mode), busy,
// calm or only watching, over a channel with loss, bit errors and collisions,
// in half the runs with a foreign transmitter sending noise, for 20 simulated
// minutes; the invariants of sim/link_invariants.h are checked at every send
// and after every step. Then the faults and the noise stop, the operators leave
// the help page and Beacon mode, and every queue must drain within five
// minutes, after which nobody sends any more. Clean channel: a fresh world
// where A sends random messages to B in Filtered mode, each once the one
// before has been answered; B shows each exactly once, in order, and A times
// out only for a text that B takes for an acknowledgement.
//
// CI runs the fixed seeds below. Replay one seed, or soak with new seeds for
// about that many seconds per test:
//
//   LINKCHK_SEED=N build/tests/sim_tests --gtest_filter='Randomized*'
//   LINKCHK_SOAK_SECONDS=600 build/tests/sim_tests --gtest_filter='Randomized*'
//   scripts/soak 600

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <random>

#include "radio/radio.h"
#include "sim/support/link_invariants.h"
#include "sim/support/random_operator.h"

namespace sim::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kFixedSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
// Unoptimized and sanitizer builds run far slower: there CI runs the first
// seed only. A seed runs the same in every build.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr std::size_t kFixedSeedCount = 1;
#else
constexpr std::size_t kFixedSeedCount = std::size(kFixedSeeds);
#endif
constexpr Duration kFaultyRun = 20min;
constexpr Duration kDrainLimit = 5min;
constexpr Duration kQuiet = 1min;
constexpr int kCleanMessages = 40;

std::optional<std::uint64_t> EnvNumber(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::strtoull(value, nullptr, 10);
}

// The seeds one test runs: one to replay, new ones for a soak, or the fixed set.
template <typename RunSeed>
void ForEachSeed(RunSeed run_seed) {
  if (auto seed = EnvNumber("LINKCHK_SEED")) {
    run_seed(*seed);
    return;
  }
  auto soak_seconds = EnvNumber("LINKCHK_SOAK_SECONDS");
  if (!soak_seconds) {
    for (std::size_t i = 0; i < kFixedSeedCount; ++i) {
      if (!run_seed(kFixedSeeds[i])) return;
    }
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*soak_seconds);
  std::uint64_t seed = std::random_device{}() % 1'000'000'000 + 1000;
  std::cout << "soak from seed " << seed << " for " << *soak_seconds << " s\n";
  while (std::chrono::steady_clock::now() < deadline && run_seed(seed)) ++seed;
}

// One world, its stations and their invariants; failures are gathered here.
class CheckedWorld {
 public:
  explicit CheckedWorld(std::uint64_t seed) : world(seed) {}

  station::VirtualStation& Add(std::string name, Impairments impairments = {}) {
    auto check = std::make_unique<StationInvariants>(
        world, [this](const std::string& failure) { Fail(failure); });
    station::StationOptions options;
    options.name = std::move(name);
    options.impairments = impairments;
    options.setup = [c = check.get()](control::Station& station) { c->Attach(station); };
    station::VirtualStation& station = world.AddStation(options);
    check->Bind(station);
    checks.push_back(std::move(check));
    stations.push_back(&station);
    return station;
  }

  // Runs on and checks the step boundary; false once something failed.
  bool RunFor(Duration duration) {
    try {
      world.RunFor(duration);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    for (auto& check : checks) check->CheckStep();
    return failures.empty();
  }

  // Runs in steps until `done` holds or `limit` has passed.
  template <typename Done>
  bool RunUntil(Done done, Duration limit, Duration step) {
    const TimePoint end = world.Now() + limit;
    while (!done()) {
      if (world.Now() >= end || !RunFor(step)) return false;
    }
    return true;
  }

  // Nothing queued or awaited, and no send under way or waiting for the
  // channel (an Unfiltered-mode message waits there without being queued).
  bool Drained() const {
    for (const station::VirtualStation* station : stations) {
      const auto& s = station->station().state;
      if (s.QueueCount != 0 || s.AckPending != 0 || station->station().sends_in_progress != 0 ||
          !station->station().held_keys.empty()) {
        return false;
      }
    }
    return true;
  }

  InvariantCounts Counts() const {
    InvariantCounts total;
    for (const auto& check : checks) total.Add(check->counts());
    return total;
  }

  void Fail(const std::string& failure) {
    if (failures.size() < 10) failures.push_back(failure);
  }

  std::string Failures() const {
    std::string text;
    for (const auto& f : failures) text += "\n  " + f;
    return text;
  }

  station::VirtualWorld world;
  std::vector<std::unique_ptr<StationInvariants>> checks;
  std::vector<station::VirtualStation*> stations;
  std::vector<std::string> failures;
};

// Pairs of transmissions of two stations whose bytes were on the air at once.
long Collisions(const std::vector<Transmission>& log) {
  std::vector<const Transmission*> sorted;
  for (const auto& t : log) {
    if (!t.bytes.empty()) sorted.push_back(&t);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](auto* a, auto* b) { return a->first_byte_start < b->first_byte_start; });
  long count = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    for (std::size_t j = i + 1;
         j < sorted.size() && sorted[j]->first_byte_start < sorted[i]->last_byte_end; ++j) {
      if (sorted[j]->station != sorted[i]->station) ++count;
    }
  }
  return count;
}

struct Totals {
  int seeds = 0;
  Duration simulated{};
  long transmissions = 0;
  long collisions = 0;
  InvariantCounts counts;

  void Add(const CheckedWorld& w) {
    ++seeds;
    simulated += w.world.Now();
    transmissions += static_cast<long>(w.world.AirLog().size());
    collisions += Collisions(w.world.AirLog());
    counts.Add(w.Counts());
  }
  void Print(const char* what) const {
    std::cout << what << ": " << seeds << " seeds, "
              << std::chrono::duration<double>(simulated).count() / 3600 << " simulated hours, "
              << transmissions << " transmissions, " << collisions << " collisions, "
              << counts.Total() << " checks (" << counts.Summary() << ")\n";
  }
};

bool RunFaultySeed(std::uint64_t seed, Totals& totals) {
  SCOPED_TRACE("replay with LINKCHK_SEED=" + std::to_string(seed));
  Dice dice(seed, "faults");
  CheckedWorld w(seed);
  const int count = dice.Chance(0.5) ? 3 : 2;
  std::vector<std::unique_ptr<RandomOperator>> operators;
  for (int i = 0; i < count; ++i) {
    const double bit_errors[] = {0, 0, 2e-4, 1e-3};
    Impairments impairments{static_cast<double>(dice.Between(0, 25)),
                            bit_errors[dice.Between(0, 3)]};
    station::VirtualStation& station =
        w.Add(std::string(1, static_cast<char>('A' + i)), impairments);
    const int paces[] = {1, 1, 1, 4, 0};  // busy, calm, or only watching
    operators.push_back(
        std::make_unique<RandomOperator>(w.world, station, seed, paces[dice.Between(0, 4)]));
  }
  bool quiet = false;
  bool silent = true;
  const bool noise = dice.Chance(0.5);
  if (noise) {
    silent = false;
    w.world.AddStation(NoiseStation("N", seed, quiet, silent));
  }

  const TimePoint end = w.world.Now() + kFaultyRun;
  while (w.failures.empty() && w.world.Now() < end) {
    const TimePoint step_end = std::min(end, w.world.Now() + dice.Between(10ms, 2s));
    for (auto& op : operators) op->PlanUntil(step_end);
    w.RunFor(step_end - w.world.Now());
  }

  // Liveness: the keys already planned arrive, the faults and the noise stop,
  // and the help page and Beacon mode are left with a key the program
  // otherwise ignores. Then every queue drains, and nobody sends any more.
  auto ok = [&] { return w.failures.empty(); };
  TimePoint last_key = w.world.Now();
  for (auto& op : operators) last_key = std::max(last_key, op->last_key());
  if (ok()) w.RunUntil([&] { return w.world.Now() > last_key; }, 10min, 1s);
  for (station::VirtualStation* station : w.stations) station->modem().SetImpairments({});
  quiet = true;
  if (ok() && !w.RunUntil([&] { return silent; }, 2min, 1s)) w.Fail("the noise goes on");
  using platform::keys::kF5;
  auto main_screen = [&] {
    bool all = true;
    for (station::VirtualStation* station : w.stations) {
      const auto& s = station->station().state;
      if (s.HelpShown == 0 && s.BeaconOn == 0) continue;
      all = false;
      w.world.PressKey(*station, kF5);
    }
    return all;
  };
  if (ok() && !w.RunUntil(main_screen, 1min, 3s)) w.Fail("the help page or Beacon mode stays on");
  if (ok() && !w.RunUntil([&] { return w.Drained(); }, kDrainLimit, 1s)) {
    w.Fail("queues not drained within five minutes of a clean channel");
  }
  const TimePoint drained = w.world.Now();
  if (ok() && w.RunFor(kQuiet)) {
    for (const Transmission& t : w.world.AirLog()) {
      if (t.key_up >= drained) w.Fail("station " + t.station + " sends after the queues drained");
    }
  }
  totals.Add(w);
  EXPECT_TRUE(w.failures.empty()) << "seed " << seed << ", " << count << " stations"
                                  << (noise ? " and noise:" : ":") << w.Failures();
  return w.failures.empty();
}

// What B must show for the keys typed at A, and how many beeps A gives.
struct CleanModel {
  std::vector<std::string> shown;
  int beeps = 0;
  int taken_for_acks = 0;  // the only time-outs a clean channel may have
  std::string typing;

  // Returns true when the key takes the message.
  bool Key(char key) {
    if (key == '\b') {
      if (!typing.empty()) typing.pop_back();
      return false;
    }
    if (key != '\r') typing.push_back(key);
    if (key != '\r' && typing.size() < 128) return false;
    if (radio::TextSum(typing) == 511) {
      ++beeps;  // refused: no check bytes fit
    } else if (typing.size() >= 5 && typing.compare(2, 3, "ACK") == 0) {
      ++beeps;  // B takes it for an acknowledgement; A times out
      ++taken_for_acks;
    } else {
      shown.push_back(typing);
    }
    typing.clear();
    return true;
  }
};

bool RunCleanSeed(std::uint64_t seed, Totals& totals) {
  SCOPED_TRACE("replay with LINKCHK_SEED=" + std::to_string(seed));
  Dice dice(seed, "clean");
  CheckedWorld w(seed);
  station::VirtualStation& a = w.Add("A");
  station::VirtualStation& b = w.Add("B");
  CleanModel model;
  bool ok = w.RunFor(1s);
  TimePoint t = w.world.Now();
  int pasting = 0;  // messages still to come in the paste under way
  for (int m = 0; ok && m < kCleanMessages; ++m) {
    int length = static_cast<int>(dice.Between(0, 60));
    if (dice.Chance(0.15)) length = static_cast<int>(dice.Between(128, 200));
    std::string text = dice.Text(length);
    // One message: what came after its 128th character would be queued behind it
    // and dropped by its time-out.
    if (dice.Chance(0.05)) text = (dice.Text(2) + "ACK" + text).substr(0, 120);
    // The rest of a frame taken for an acknowledgement stays in B's buffer; a
    // frame start there would hold up the frames behind it until A gives up.
    std::replace(text.begin(), text.end(), '\xaa', 'a');
    const bool backspaces = dice.Chance(0.3);
    std::string keys;
    for (char c : text) {
      if (backspaces && dice.Chance(0.1))
        keys += std::string(static_cast<std::size_t>(dice.Between(1, 3)), '\b');
      keys.push_back(c);
    }
    keys.push_back('\r');
    // The operator types ahead, and now and then pastes a few messages at one
    // moment. A text taken for an acknowledgement ends in a time-out, which
    // drops the queue behind it: that one goes alone.
    const bool alone = text.size() >= 5 && text.compare(2, 3, "ACK") == 0;
    if (alone) ok = w.RunUntil([&] { return w.world.Now() > t && w.Drained(); }, 2min, 100ms);
    if (!ok) break;
    t = std::max(t, w.world.Now());
    if (alone || !pasting) t += dice.Between(0ms, 3s);
    if (!pasting && dice.Chance(0.1)) pasting = static_cast<int>(dice.Between(2, 6));
    for (char key : keys) {
      if (!pasting) t += dice.Between(20ms, 200ms);
      w.world.PressKey(a, std::string(1, key), t);
      model.Key(key);
    }
    if (pasting) --pasting;
    if (alone) ok = w.RunUntil([&] { return w.world.Now() > t && w.Drained(); }, 2min, 100ms);
    if (ok) ok = w.RunUntil([&] { return w.world.Now() > t; }, 2min, 200ms);
  }
  if (ok) ok = w.RunUntil([&] { return w.Drained(); }, 10min, 100ms);
  if (ok) {
    EXPECT_EQ(w.checks[1]->shown(), model.shown);
    EXPECT_EQ(a.beeps(), model.beeps);
    EXPECT_EQ(b.beeps(), 0);
    EXPECT_EQ(w.checks[0]->counts().time_outs, model.taken_for_acks)
        << "a time-out on a clean channel that no text taken for an acknowledgement explains";
    EXPECT_EQ(w.checks[1]->counts().time_outs, 0);
  }
  totals.Add(w);
  EXPECT_TRUE(w.failures.empty()) << "seed " << seed << ":" << w.Failures();
  return w.failures.empty() && !::testing::Test::HasFailure();
}

TEST(Randomized, FaultyChannelKeepsTheInvariantsAndRecovers) {
  Totals totals;
  ForEachSeed([&](std::uint64_t seed) { return RunFaultySeed(seed, totals); });
  totals.Print("faulty channel");
}

TEST(Randomized, CleanChannelShowsEveryMessageOnceInOrder) {
  Totals totals;
  ForEachSeed([&](std::uint64_t seed) { return RunCleanSeed(seed, totals); });
  totals.Print("clean channel");
}

}  // namespace
}  // namespace sim::testing
