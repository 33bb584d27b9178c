#pragma once
// How a station nobody operates answers the far end: the simulator's peer and
// a station left at a far site (--answer) are both made so. It stays in
// Filtered mode, where the engine acknowledges every good frame; with echo it
// also sends every text it shows back as a message of its own (EchoHabit).

#include "control/station.h"
#include "station/echo.h"
#include "station/peer_kind.h"

namespace station {

class Answering {
 public:
  explicit Answering(PeerKind kind) : kind_(kind) {}
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

  // Starts answering at `station`, beside its other listeners; this must
  // outlive the station's run.
  void Attach(control::Station& station);

 private:
  PeerKind kind_;
  EchoHabit echo_;
};

}  // namespace station
