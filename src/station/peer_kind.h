#pragma once
// What the simulator's remote station does with a good frame.

#include <optional>
#include <string_view>

namespace station {

enum class PeerKind {
  kAck,   // acknowledges it
  kEcho,  // acknowledges it and sends its text back as a message of its own
};

// "ack" or "echo"; nothing for any other word.
inline std::optional<PeerKind> PeerKindNamed(std::string_view name) {
  if (name == "ack") return PeerKind::kAck;
  if (name == "echo") return PeerKind::kEcho;
  return std::nullopt;
}

}  // namespace station
