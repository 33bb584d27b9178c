#include "sim/answer.h"

namespace sim {

void Answering::Attach(control::Station& station) {
  // Acknowledging is the engine's own in Filtered mode; only the echo is a habit.
  if (kind_ == PeerKind::kEcho) echo_.Attach(station);
}

}  // namespace sim
