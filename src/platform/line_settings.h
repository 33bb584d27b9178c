#pragma once
// Option strings of the serial device ("COM1:1200,n,8,1,DS0,RS,ME"), parsed field
// by field into the line settings they ask for.
//
// The string is a device name, a colon, speed, parity letter (either case), data
// bits and stop bits, then two-letter options: CDn, CSn, DSn (the handshake line
// is not waited for when n is 0), RS (leave RTS off), ME (line errors are not
// reported; the byte is delivered). An option this program does not know is a
// programming error and throws std::invalid_argument.

#include <string>
#include <string_view>

namespace platform {

enum class Parity { kNone, kEven, kOdd };

struct LineSettings {
  std::string device;  // "COM1"
  int speed = 1200;
  Parity parity = Parity::kNone;
  int data_bits = 8;
  int stop_bits = 1;
  bool wait_for_cd = false;  // never true for this program's strings
  bool wait_for_cts = false;
  bool wait_for_dsr = false;
  bool rts_on = true;              // false with "RS"
  bool report_line_errors = true;  // false with "ME"

  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Parses "NAME:speed,parity,data,stop[,OPT...]". Throws std::invalid_argument
// with the offending field on anything malformed or unknown.
LineSettings ParseOptionString(std::string_view text);

}  // namespace platform
