#include "station/answer.h"

namespace station {

void Answering::Attach(control::Station& station) {
  // Acknowledging is the engine's own in Filtered mode; only the echo is a habit.
  if (kind_ == PeerKind::kEcho) echo_.Attach(station);
}

}  // namespace station
