/*
 * Packs an air event into a datagram and unpacks it again: a fixed 18-byte header, the station
 * name, then the data. Encoding checks nothing; decoding checks the mark, kind, sizes and name,
 * and returns nullopt at the first mismatch.
 */
#include "sim/wire.h"

#include <cstdint>

#include "sim/names.h"

namespace sim {

namespace {

constexpr std::string_view kMagic = "LKS2";
// This puts the kind at offset 4, the time at 5, the sequence at 13 and the name length at 17,
// which DecodeAirEvent relies on.
constexpr std::size_t kHeader = 4 + 1 + 8 + 4 + 1;

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t GetLittleEndian(std::string_view in, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    // Without the step through unsigned char, a byte such as 0xFF could be sign-extended and set
    // all the higher bits.
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::string EncodeAirEvent(const AirEvent& event) {
  std::string out(kMagic);
  out.push_back(static_cast<char>(event.kind));
  PutLittleEndian(out, static_cast<std::uint64_t>(event.time.count()), 8);
  PutLittleEndian(out, event.sequence, 4);
  // The length has one byte, so a name must not exceed 255 bytes.
  out.push_back(static_cast<char>(event.station.size()));
  out += event.station;
  if (event.kind == AirEventKind::kBytes) out += event.bytes;
  return out;
}

std::optional<AirEvent> DecodeAirEvent(std::string_view datagram) {
  if (datagram.size() < kHeader || datagram.substr(0, 4) != kMagic) return std::nullopt;
  auto kind = static_cast<std::uint8_t>(datagram[4]);
  if (kind < 1 || kind > 3) return std::nullopt;
  const std::uint64_t time = GetLittleEndian(datagram, 5, 8);
  std::size_t name_length = static_cast<unsigned char>(datagram[kHeader - 1]);
  // The claimed name must fit before it is cut out: a length of 5 needs at least 23 bytes.
  if (datagram.size() < kHeader + name_length) return std::nullopt;
  AirEvent event;
  event.kind = static_cast<AirEventKind>(kind);
  event.time = TimePoint{static_cast<std::int64_t>(time)};
  event.sequence = static_cast<std::uint32_t>(GetLittleEndian(datagram, 13, 4));
  event.station = std::string(datagram.substr(kHeader, name_length));
  if (!IsValidName(event.station)) return std::nullopt;
  std::string_view rest = datagram.substr(kHeader + name_length);
  // Only kBytes carries data; anything after the name makes another kind malformed.
  if (event.kind != AirEventKind::kBytes && !rest.empty()) return std::nullopt;
  event.bytes = std::string(rest);
  return event;
}

}  // namespace sim
