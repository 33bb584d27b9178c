/*
 * Fronts a simulated world for tests: calls on the world go to the scheduler behind core_, and
 * calls on a station handle go to that station's slot, so the handles keep no state of their own.
 * Adding a station fills a slot, applies its setup and gives it a fiber, but its run begins only
 * when time is next advanced. Keys wait in the scheduler, ordered by time, station and press
 * order. Destroying the world stops its stations first.
 */
#include "station/virtual_world.h"

#include <stdexcept>

#include "station/virtual_scheduler.h"

namespace station {

VirtualStation::VirtualStation(std::unique_ptr<detail::StationSlot> slot)
    : slot_(std::move(slot)) {}
// Defaulted here, not in the header, because destroying slot_ needs the complete StationSlot,
// which the header only forward-declares.
VirtualStation::~VirtualStation() = default;

const std::string& VirtualStation::name() const {
  return slot_->options.name;
}
int VirtualStation::index() const {
  return slot_->index;
}
control::Station& VirtualStation::station() {
  return slot_->station;
}
const control::Station& VirtualStation::station() const {
  return slot_->station;
}
Assembly& VirtualStation::assembly() {
  return slot_->assembly;
}
sim::SimModem& VirtualStation::modem() {
  return slot_->modem;
}
const sim::SimModem& VirtualStation::modem() const {
  return slot_->modem;
}
int VirtualStation::beeps() const {
  return slot_->sound.beeps();
}
bool VirtualStation::ended() const {
  return slot_->ended;
}
std::optional<control::StartupOutcome> VirtualStation::startup_outcome() const {
  return slot_->outcome;
}
const std::string& VirtualStation::failure() const {
  return slot_->failure;
}

VirtualWorld::VirtualWorld(std::uint64_t seed)
    : core_(std::make_unique<detail::VirtualScheduler>(seed)) {}

VirtualWorld::~VirtualWorld() {
  // Stations end while the scheduler still exists; core_ is freed only after this body. A caller
  // may have called Stop before, so it can be reached twice.
  Stop();
}

VirtualStation& VirtualWorld::AddStation(StationOptions options) {
  if (core_->stopping) throw std::logic_error("the virtual world has been stopped");
  for (auto& s : core_->stations) {
    if (s->name() == options.name)
      throw std::invalid_argument("two stations named " + options.name);
  }
  // The index equals the station's position in the list and later orders keys pressed at one
  // moment.
  int index = static_cast<int>(core_->stations.size());
  auto slot = std::make_unique<detail::StationSlot>(*core_, index, std::move(options), core_->seed);
  // The slot keeps its heap address when its unique_ptr moves into the handle below, so this
  // reference, also captured by the fiber, stays valid.
  detail::StationSlot& s = *slot;
  // Comes before the station joins the list, so a setup that throws leaves the world without it.
  if (s.options.setup) s.options.setup(s.station);
  s.deadline = core_->now;  // starts at the next run
  core_->stations.push_back(std::make_unique<VirtualStation>(std::move(slot)));
  detail::VirtualScheduler& core = *core_;
  s.fiber = std::make_unique<sim::detail::Fiber>(
      [&core, &s]() -> sim::detail::Fiber& { return core.StationMain(s); });
  return *core_->stations.back();
}

VirtualStation& VirtualWorld::AddStation(std::string name) {
  StationOptions options;
  options.name = std::move(name);
  return AddStation(std::move(options));
}

TimePoint VirtualWorld::Now() const {
  return core_->now;
}

void VirtualWorld::RunUntil(TimePoint time) {
  core_->RunUntil(time);
}

void VirtualWorld::RunFor(Duration duration) {
  core_->RunUntil(core_->now + duration);
}

void VirtualWorld::PressKey(VirtualStation& station, std::string key) {
  PressKey(station, std::move(key), core_->now);
}

void VirtualWorld::PressKey(VirtualStation& station, std::string key, TimePoint at) {
  // A time already past is lifted to now.
  at = std::max(at, core_->now);
  // Tuples compare by time, then station index, then count, so the rising count keeps keys for one
  // station at one moment distinct and in press order.
  core_->keys.emplace(std::make_tuple(at, station.index(), core_->key_count++), std::move(key));
}

void VirtualWorld::TypeText(VirtualStation& station, std::string_view text) {
  TypeText(station, text, core_->now);
}

void VirtualWorld::TypeText(VirtualStation& station, std::string_view text, TimePoint at) {
  for (char c : text) PressKey(station, std::string(1, c), at);
}

const std::vector<sim::Transmission>& VirtualWorld::AirLog() const {
  return core_->air_log;
}

void VirtualWorld::KeepAirLog(std::size_t count) {
  core_->air_log_kept = count;
}

void VirtualWorld::OnTransmission(std::function<void(const sim::Transmission&)> listener) {
  core_->on_transmission = std::move(listener);
}

void VirtualWorld::Stop() {
  core_->Stop();
}

std::string WindowRowText(const VirtualStation& station, int screen_row) {
  return station.station().video.RowText(screen_row);
}

std::string StatusLine(const VirtualStation& station) {
  return WindowRowText(station, 1);
}

}  // namespace station
