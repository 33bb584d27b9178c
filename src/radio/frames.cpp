// The data frame and the acknowledgement message, byte by byte.

#include "radio/radio.h"

namespace radio {

namespace {
constexpr char kSync1 = '\xaa';
constexpr char kSync2 = '\x55';

char Byte(int value) {
  return static_cast<char>(static_cast<unsigned char>(value));
}

struct CheckBytes {
  int first;
  int second;
};

// The two bytes add up to the sum again: 300 gives 45 and 255, 200 gives 0 and 200. A sum of 511
// would need a first byte of 256.
CheckBytes CheckBytesFor(int sum) {
  if (sum > 255) return {sum - 255, 255};
  return {0, sum};
}

}  // namespace

int TextSum(std::string_view text) {
  int sum = 0;
  for (char c : text) {
    sum += static_cast<unsigned char>(c);
    // Wraps within 0 to 511: 500 plus 20 becomes 8.
    if (sum >= 512) sum -= 512;
  }
  return sum;
}

std::string BuildDataFrame(std::string_view text, int sequence) {
  const CheckBytes check = CheckBytesFor(TextSum(text));
  std::string frame{kSync1,
                    kSync2,
                    Byte(sequence),
                    Byte(check.first),
                    Byte(check.second),
                    Byte(static_cast<int>(text.size()))};
  frame += text;
  return frame;
}

std::string AckMessage() {
  // The digits fill offsets 2 to 7, so ACK lands at offset 8, where AckAt() looks.
  return std::string{kSync1, kSync2} + "010101ACK";
}

}  // namespace radio
