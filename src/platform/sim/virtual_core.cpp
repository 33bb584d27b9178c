/*
 * Runs each station on a thread of its own in virtual time, one at a time. RunUntil moves the
 * clock to the next event, Apply delivers what is due and marks the stations it wakes, and Hand
 * gives each of these the baton. A station runs until Wait or the end of StationMain gives the
 * baton back, so time stands still while it works. Stop hands the baton round once more to end the
 * stations that are left.
 */
#include "platform/sim/virtual_core.h"

#include <exception>
#include <stdexcept>

namespace sim::detail {

namespace {

// Waits at one moment before a station counts as spinning.
constexpr long kMaxSpins = 100'000;
// Rounds of the scheduler at one moment before the world counts as stuck.
constexpr long kMaxRoundsAtOneTime = 1'000'000;

std::string Seconds(TimePoint t) {
  return std::to_string(static_cast<double>(t.count()) / 1e9) + " s";
}

}  // namespace

// The parameter has been moved from after the third initialiser, so later ones read this->spec.
// Members are built in the order the class declares them: services refers to those before it, and
// station comes last because it uses services.
StationSlot::StationSlot(WorldCore& core, int index, StationSpec spec, std::uint64_t seed)
    : core(core),
      index(index),
      spec(std::move(spec)),
      clock(core, *this),
      modem_clock(core, *this),
      modem(this->spec.name, "virtual", modem_clock, core, this->spec.impairments, seed),
      services{clock, keyboard, modem, presenter, sound, stop, presence},
      station(services, control::StationConfig{this->spec.command_tail, this->spec.ignore_dsr}) {}

TimePoint VirtualTickClock::Now() { return core_.now; }

void VirtualTickClock::Idle(TimePoint deadline, platform::WakeOn wake) {
  core_.Wait(slot_, deadline, wake, true);
}

TimePoint VirtualModemClock::Now() { return core_.now; }

// The check for stopping ends the loop during unwinding, when Wait returns at once and time no
// longer moves.
void VirtualModemClock::SleepUntil(TimePoint time) {
  while (core_.now < time && !core_.stopping) core_.Wait(slot_, time, {}, false);
}

void WorldCore::Transmit(const AirEvent& event) {
  // A record comes back at key-down alone, so the log is in order of key-down, not key-up.
  if (auto done = log_builder.Add(event)) air_log.push_back(std::move(*done));
  for (auto& s : stations) {
    if (s->name() != event.station) s->modem().Hear(event);
  }
}

void WorldCore::Wait(StationSlot& slot, TimePoint deadline, platform::WakeOn wake,
                     bool interruptible) {
  std::unique_lock lock(mutex);
  // A second exception thrown out of a destructor during unwinding would terminate the process, so
  // a station already unwinding just gets its call back.
  if (stopping) {
    if (std::uncaught_exceptions() > 0) return;
    throw RunOver{};
  }
  // Counted before the early returns below: those keep the baton, so the scheduler could not
  // notice a station that loops on them.
  if (slot.spin_at != now) {
    slot.spin_at = now;
    slot.spins = 0;
  } else if (++slot.spins > kMaxSpins) {
    throw std::runtime_error("idles again and again without time passing at " + Seconds(now));
  }
  if (deadline <= now) return;
  // Apply wakes a station just for what arrives during its wait. Input that came earlier must be
  // found here, or the station would sleep on it until the deadline.
  if (interruptible && ((wake.keyboard && !slot.keyboard.keys.empty()) ||
                        (wake.serial && slot.modem.BytesWaiting() > 0) ||
                        (wake.dsr && !slot.spec.ignore_dsr && slot.modem.DsrChangeUnread()))) {
    return;
  }
  slot.deadline = deadline;
  slot.wake = wake;
  slot.interruptible = interruptible;
  slot.run = RunState::kWaiting;
  holder = -1;
  scheduler_cv.notify_one();
  slot.cv.wait(lock, [&] { return holder == slot.index; });
  slot.run = RunState::kRunning;
  if (stopping && std::uncaught_exceptions() == 0) throw RunOver{};
}

void WorldCore::StationMain(StationSlot& slot) {
  {
    std::unique_lock lock(mutex);
    // A new slot counts as waiting with deadline zero, so the first RunUntil finds it due and
    // starts the station.
    slot.cv.wait(lock, [&] { return holder == slot.index; });
    slot.run = RunState::kRunning;
  }
  try {
    if (stopping) throw RunOver{};
    if (slot.spec.script) {
      slot.spec.script(slot.services);
    } else {
      slot.outcome = control::Startup(slot.station);
      if (*slot.outcome == control::StartupOutcome::kRunning) control::MainLoopEntry(slot.station);
    }
  } catch (const control::ProgramEnd&) {
    slot.ended = true;
  } catch (const RunOver&) {
  } catch (const std::exception& e) {
    slot.failure = e.what();
  } catch (...) {
    slot.failure = "an unknown exception";
  }
  std::lock_guard lock(mutex);
  // Marked done whichever way the station ended, before the baton goes back, so that the scheduler
  // does not hand it over again to a finished thread.
  slot.run = RunState::kDone;
  holder = -1;
  scheduler_cv.notify_one();
}

void WorldCore::Hand(StationSlot& slot) {
  std::unique_lock lock(mutex);
  holder = slot.index;
  slot.cv.notify_one();
  scheduler_cv.wait(lock, [&] { return holder == -1; });
}

TimePoint WorldCore::NextEventTime() {
  TimePoint next = platform::kNever;
  if (!keys.empty()) next = std::get<0>(keys.begin()->first);
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    if (slot.run == RunState::kDone) continue;
    next = std::min(next, slot.modem.NextChange());
    if (slot.run == RunState::kWaiting) next = std::min(next, slot.deadline);
  }
  return next;
}

void WorldCore::Apply(TimePoint time) {
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    if (slot.run == RunState::kDone) continue;
    ModemUpdate update = slot.modem.Update(time);
    if (slot.run == RunState::kWaiting && slot.interruptible &&
        ((update.bytes_delivered && slot.wake.serial) || (update.dsr_changed && slot.wake.dsr))) {
      slot.woken = true;
    }
  }
  while (!keys.empty() && std::get<0>(keys.begin()->first) <= time) {
    auto node = keys.extract(keys.begin());
    StationSlot& slot = stations[static_cast<std::size_t>(std::get<1>(node.key()))]->slot();
    // The key has already left the map. Left there, it would keep NextEventTime at this moment for
    // good.
    if (slot.run == RunState::kDone) continue;
    slot.keyboard.keys.push_back(std::move(node.mapped()));
    if (slot.run == RunState::kWaiting && slot.interruptible && slot.wake.keyboard) {
      slot.woken = true;
    }
  }
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    if (slot.run == RunState::kWaiting && slot.deadline <= time) slot.woken = true;
  }
}

void WorldCore::ThrowFailures() {
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    // Reported once each: if two stations fail in the same round, the second is thrown by the next
    // call of RunUntil.
    if (slot.failure.empty() || slot.failure_reported) continue;
    slot.failure_reported = true;
    throw std::runtime_error("station " + slot.spec.name + " failed at " + Seconds(now) + ": " +
                             slot.failure);
  }
}

void WorldCore::RunUntil(TimePoint time) {
  if (stopping) throw std::logic_error("the virtual world has been stopped");
  ThrowFailures();
  long rounds = 0;
  TimePoint round_time = now;
  for (;;) {
    TimePoint next = NextEventTime();
    // An event exactly at `time` still runs.
    if (next > time) break;
    now = std::max(now, next);
    if (now != round_time) {
      round_time = now;
      // Several rounds at one moment are normal, as a woken station may cause something due at
      // once; the count starts again when time moves.
      rounds = 0;
    } else if (++rounds > kMaxRoundsAtOneTime) {
      throw std::logic_error("the virtual world does not move on at " + Seconds(now));
    }
    Apply(now);
    for (auto& s : stations) {
      StationSlot& slot = s->slot();
      if (!slot.woken) continue;
      // Cleared before the baton is given, as the station may start a new wait, which the next
      // Apply judges afresh.
      slot.woken = false;
      if (slot.run == RunState::kWaiting) Hand(slot);
    }
    ThrowFailures();
  }
  now = std::max(now, time);
}

void WorldCore::Stop() {
  if (stopping) return;
  stopping = true;
  // One at a time: an unwinding station may still act on the channel.
  for (auto& s : stations) {
    StationSlot& slot = s->slot();
    // The station wakes inside Wait or at its start, sees stopping and unwinds by RunOver; the
    // join comes after it has given the baton back.
    if (slot.run != RunState::kDone) Hand(slot);
    if (slot.thread.joinable()) slot.thread.join();
  }
}

}  // namespace sim::detail
