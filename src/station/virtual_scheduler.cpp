/*
 * Runs all stations of a virtual world in turn on one simulated clock, which moves only when no
 * woken station is left to run. A station that waits enters Wait, and its own context then looks
 * for the next party to run, jumping the clock to the next event and applying it as often as
 * needed. What a station sends goes straight into the other modems and the air log. A failure is
 * kept as text in its slot and thrown from RunUntil, while Stop ends each station's run by an
 * exception out of its wait.
 */
#include "station/virtual_scheduler.h"

#include <exception>
#include <stdexcept>

namespace station::detail {

using sim::AirEvent;
using sim::ModemUpdate;
using sim::Transmission;
using sim::detail::Fiber;

namespace {

// Waits at one moment before a station counts as spinning.
constexpr long kMaxSpins = 100'000;
// Rounds of the scheduler at one moment before the world counts as stuck.
constexpr long kMaxRoundsAtOneTime = 1'000'000;

std::string Seconds(TimePoint t) {
  return std::to_string(static_cast<double>(t.count()) / 1e9) + " s";
}

}  // namespace

namespace {
// The station of a slot, on the slot's own clock, keyboard and modem.
Description DescriptionOf(StationSlot& slot, std::uint64_t seed) {
  // Called while the slot is still being built: options, clock, keyboard, sound and modem are
  // declared before the assembly and ready to use, the members after it are not.
  const StationOptions& options = slot.options;
  Devices devices(slot.clock, slot.modem);
  devices.keyboard = &slot.keyboard;
  devices.sound = &slot.sound;
  control::StationConfig config;
  config.command_tail = options.command_tail;
  config.ignore_dsr = options.ignore_dsr;
  // Stations of one world must not draw alike.
  config.random_seed = platform::Random(seed, "station " + options.name).Next();
  Description description(devices, std::move(config));
  description.test = options.test;
  description.log.sink = options.log_sink;
  description.log.start = options.log_start;
  if (options.echo) description.answer = PeerKind::kEcho;
  return description;
}
}  // namespace

StationSlot::StationSlot(VirtualScheduler& scheduler, int slot_index,
                         StationOptions station_options, std::uint64_t seed)
    : core(scheduler),
      index(slot_index),
      options(std::move(station_options)),
      clock(scheduler, *this),
      modem_clock(scheduler, *this),
      modem(options.name, "virtual", modem_clock, scheduler, options.impairments, seed,
            sim::ModemChannel::kVirtual),
      assembly(DescriptionOf(*this, seed)),
      station(assembly.station()) {}

TimePoint VirtualTickClock::Now() {
  return core_.now;
}

void VirtualTickClock::Idle(TimePoint deadline, platform::WakeOn wake) {
  core_.Wait(slot_, deadline, wake, true);
}

TimePoint VirtualModemClock::Now() {
  return core_.now;
}

// Nothing but the time ends this sleep early, except Stop. The clock stands still then, so without
// the test of stopping a sleep during unwinding would loop for ever.
void VirtualModemClock::SleepUntil(TimePoint time) {
  while (core_.now < time && !core_.stopping) core_.Wait(slot_, time, {}, false);
}

void VirtualScheduler::Transmit(const AirEvent& event) {
  if (auto done = log_builder.Add(event)) Log(std::move(*done));
  for (auto& s : stations) {
    // Stations are told apart by name here, so two of the same name would not hear each other.
    if (s->name() == event.station) continue;
    s->modem().Hear(event);
    // What was heard may bring the modem's next change forward; with the old value kept, the clock
    // could jump past it.
    s->slot().modem_change_known = false;
  }
}

void VirtualScheduler::Log(Transmission transmission) {
  // Trimmed in steps, so that keeping the recent part costs little.
  if (air_log_kept > 0 && air_log.size() >= 2 * air_log_kept) {
    // With 100 to keep, the log grows to 200 entries and is then cut to the latest 100 before the
    // new one is added.
    air_log.erase(air_log.begin(), air_log.end() - static_cast<std::ptrdiff_t>(air_log_kept));
  }
  if (on_transmission) on_transmission(transmission);
  air_log.push_back(std::move(transmission));
}

void VirtualScheduler::Wait(StationSlot& slot, TimePoint deadline, platform::WakeOn wake,
                            bool interruptible) {
  slot.modem_change_known = false;
  if (stopping) {
    // An exception is already unwinding the station, and a second one out of a destructor would
    // end the process. The wait returns at once instead, with no time passed.
    if (std::uncaught_exceptions() > 0) return;
    throw RunOver{};
  }
  // Counted before the early returns below, as a station whose waits all return at once never lets
  // the clock move. The first wait at a new moment sets the count to zero.
  if (slot.spin_at != now) {
    slot.spin_at = now;
    slot.spins = 0;
  } else if (++slot.spins > kMaxSpins) {
    throw std::runtime_error("idles again and again without time passing at " + Seconds(now));
  }
  if (deadline <= now) return;
  if (interruptible && ((wake.keyboard && !slot.keyboard.keys.empty()) ||
                        (wake.serial && slot.modem.BytesWaiting() > 0) ||
                        (wake.dsr && !slot.options.ignore_dsr && slot.modem.DsrChangeUnread()))) {
    return;
  }
  // Set before Continue, because PickNext reads these fields for this slot too and may choose it
  // again without a switch.
  slot.deadline = deadline;
  slot.wake = wake;
  slot.interruptible = interruptible;
  slot.run = RunState::kWaiting;
  Continue(slot.index);
  slot.run = RunState::kRunning;
  if (stopping && std::uncaught_exceptions() == 0) throw RunOver{};
}

Fiber& VirtualScheduler::StationMain(StationSlot& slot) {
  slot.run = RunState::kRunning;
  try {
    // Stop also switches to a station that has not begun its run; it ends here before any of its
    // code is run.
    if (stopping) throw RunOver{};
    if (slot.options.script) {
      slot.options.script(slot.station.io);
    } else {
      slot.outcome = control::Startup(slot.station);
      if (*slot.outcome == control::StartupOutcome::kRunning) control::MainLoopEntry(slot.station);
    }
  } catch (const control::ProgramEnd&) {
    slot.ended = true;
  } catch (const RunOver&) {
  } catch (const std::exception& e) {
    // Kept as text because the exception cannot leave this context; ThrowFailures raises it again
    // on the test thread.
    slot.failure = e.what();
  } catch (...) {
    slot.failure = "an unknown exception";
  }
  if (!slot.failure.empty()) failure_pending_ = true;
  slot.run = RunState::kDone;
  // While stopping, control must go back to Stop, which unwinds the next station itself.
  return stopping ? scheduler : FiberOf(PickNext());
}

Fiber& VirtualScheduler::FiberOf(int party) {
  return party == kScheduler ? scheduler : *stations[static_cast<std::size_t>(party)]->slot().fiber;
}

void VirtualScheduler::Continue(int me) {
  int next = PickNext();
  if (next == me) return;
  Fiber::Switch(FiberOf(me), FiberOf(next));
}

int VirtualScheduler::PickNext() {
  for (;;) {
    // Checked before the queue, so that a failure reaches the test thread before any other station
    // runs on.
    if (failure_pending_ || !world_failure_.empty()) return kScheduler;
    while (!run_queue_.empty()) {
      int index = run_queue_.front();
      run_queue_.pop_front();
      StationSlot& slot = stations[static_cast<std::size_t>(index)]->slot();
      slot.woken = false;
      if (slot.run == RunState::kWaiting) return index;
    }
    TimePoint next = NextEventTime();
    // An event exactly at `until` still belongs to this run; only a later one ends it.
    if (next > until) return kScheduler;
    // A deadline may lie behind the clock, such as the zero one a slot starts with; the clock must
    // not go back to it.
    now = std::max(now, next);
    if (now != rounds_time_) {
      rounds_time_ = now;
      rounds_at_now_ = 0;
    } else if (++rounds_at_now_ > kMaxRoundsAtOneTime) {
      world_failure_ = "the virtual world does not move on at " + Seconds(now);
      return kScheduler;
    }
    Apply(now);
  }
}

TimePoint VirtualScheduler::NextEventTime() {
  // A transmission past its time-out ends in the log when its carrier drops.
  TimePoint next = log_builder.NextExpiry();
  if (!keys.empty()) next = std::min(next, std::get<0>(keys.begin()->first));
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    if (slot.run == RunState::kDone) continue;
    if (!slot.modem_change_known) {
      slot.modem_change = slot.modem.NextChange();
      slot.modem_change_known = true;
    }
    next = std::min(next, slot.modem_change);
    if (slot.run == RunState::kWaiting) next = std::min(next, slot.deadline);
  }
  return next;
}

void VirtualScheduler::Apply(TimePoint time) {
  auto wake = [this](StationSlot& slot) {
    if (slot.woken) return;
    slot.woken = true;
    run_queue_.push_back(slot.index);
  };
  for (Transmission& t : log_builder.Expire(time)) Log(std::move(t));
  std::vector<char>& woken = woken_by_apply_;
  woken.assign(stations.size(), 0);
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    if (slot.run == RunState::kDone) continue;
    // A modem with nothing due has nothing to bring (most of a busy channel's).
    if (slot.modem_change_known && slot.modem_change > time) continue;
    ModemUpdate update = slot.modem.Update(time);
    slot.modem_change_known = false;
    // A station in an uninterruptible wait still gets its bytes into the modem, but sleeps on
    // until its deadline.
    if (slot.run == RunState::kWaiting && slot.interruptible &&
        ((update.bytes_delivered && slot.wake.serial) || (update.dsr_changed && slot.wake.dsr))) {
      woken[static_cast<std::size_t>(slot.index)] = 1;
    }
  }
  while (!keys.empty() && std::get<0>(keys.begin()->first) <= time) {
    // Taken out before the test below, so a key for a finished station is dropped and cannot hold
    // NextEventTime at its moment.
    auto node = keys.extract(keys.begin());
    StationSlot& slot = stations[static_cast<std::size_t>(std::get<1>(node.key()))]->slot();
    if (slot.run == RunState::kDone) continue;
    slot.keyboard.keys.push_back(std::move(node.mapped()));
    if (slot.run == RunState::kWaiting && slot.interruptible && slot.wake.keyboard) {
      woken[static_cast<std::size_t>(slot.index)] = 1;
    }
  }
  // Waking comes last and in one pass, so the order in which stations run does not depend on
  // whether a byte, a key or a deadline woke them.
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    bool due = slot.run == RunState::kWaiting && slot.deadline <= time;
    if (due || woken[static_cast<std::size_t>(slot.index)]) wake(slot);  // in station order
  }
}

void VirtualScheduler::ThrowFailures() {
  // Never cleared, so a stuck world throws again at each later RunUntil, whereas a station's
  // failure is thrown once and the others can then run on.
  if (!world_failure_.empty()) throw std::logic_error(world_failure_);
  failure_pending_ = false;
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    if (slot.failure.empty() || slot.failure_reported) continue;
    slot.failure_reported = true;
    throw std::runtime_error("station " + slot.options.name + " failed at " + Seconds(now) + ": " +
                             slot.failure);
  }
}

void VirtualScheduler::RunUntil(TimePoint time) {
  if (stopping) throw std::logic_error("the virtual world has been stopped");
  ThrowFailures();
  // A time already past does not turn the clock back, but what is due now is still run.
  until = std::max(now, time);
  // The test thread may have touched any modem since the last run.
  for (auto& s : stations) s->slot().modem_change_known = false;
  Continue(kScheduler);
  ThrowFailures();
  // The last event may lie before the end asked for: with events up to 9.2 s and a limit of 10 s,
  // the clock is moved on to 10 s here. After a failure it stays at the moment of the failure.
  now = std::max(now, until);
}

void VirtualScheduler::Stop() {
  if (stopping) return;
  stopping = true;
  // One at a time: an unwinding station may still act on the channel.
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    // Comes back only when that station is done, since Wait no longer switches away once stopping
    // is set.
    if (slot.run != RunState::kDone) Fiber::Switch(scheduler, *slot.fiber);
  }
}

}  // namespace station::detail
