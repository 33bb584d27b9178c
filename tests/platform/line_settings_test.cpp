/*
 * Checks how an option string such as "COM2:1200,n,8,1,DS0,RS,ME" becomes LineSettings, and which
 * strings are refused. A single table holds both kinds: a case with an expected value is compared
 * as a whole, and one without must throw std::invalid_argument with a message naming the faulty
 * part.
 */
#include "platform/line_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

// Speed, data bits and stop bits keep their LineSettings defaults, so the cases using this also
// pin those defaults to 1200, 8 and 1.
LineSettings Settings(std::string device, Parity parity, bool rts_on) {
  LineSettings s;
  s.device = std::move(device);
  s.parity = parity;
  s.rts_on = rts_on;
  // Stands for the ME option, which both strings compared with this result contain.
  s.report_line_errors = false;
  return s;
}

struct Case {
  std::string text;
  std::optional<LineSettings> expected;  // nullopt: must throw
  std::string error_part;                // a word the message must hold
};

TEST(ParseOptionString, Table) {
  LineSettings seven_even_two;
  seven_even_two.device = "COM3";
  seven_even_two.speed = 9600;
  seven_even_two.parity = Parity::kEven;
  seven_even_two.data_bits = 7;
  seven_even_two.stop_bits = 2;
  // A number other than 0 after CD, CS or DS turns the wait on, however large or written: CD1,
  // CS1000 and DS07 all count, while DS0 leaves it off.
  LineSettings waits = seven_even_two;
  waits.parity = Parity::kOdd;
  waits.wait_for_cd = true;
  waits.wait_for_cts = true;
  waits.wait_for_dsr = true;

  const Case cases[] = {
      // The program's two strings.
      {"COM2:1200,n,8,1,DS0,RS,ME", Settings("COM2", Parity::kNone, false), ""},
      {"COM1:1200,N,8,1,CD0,CS0,DS0,ME", Settings("COM1", Parity::kNone, true), ""},
      {"COM3:9600,e,7,2", seven_even_two, ""},
      {"COM3:9600,E,7,2", seven_even_two, ""},
      {"COM3:9600,o,7,2,CD1,CS1000,DS07", waits, ""},
      // Malformed or unknown.
      {"COM1", std::nullopt, "device name"},
      {":1200,N,8,1", std::nullopt, "device name"},
      {"COM1:1200,N,8", std::nullopt, "framing"},
      {"COM1:0,N,8,1", std::nullopt, "speed"},
      {"COM1:-1200,N,8,1", std::nullopt, "speed"},
      {"COM1:12x0,N,8,1", std::nullopt, "speed"},
      {"COM1:99999999999,N,8,1", std::nullopt, "speed"},
      {"COM1:1200,X,8,1", std::nullopt, "parity"},
      {"COM1:1200,,8,1", std::nullopt, "parity"},
      {"COM1:1200,NN,8,1", std::nullopt, "parity"},
      {"COM1:1200,N,9,1", std::nullopt, "data bits"},
      {"COM1:1200,N,4,1", std::nullopt, "data bits"},
      {"COM1:1200,N,8,3", std::nullopt, "stop bits"},
      {"COM1:1200,N,8,1,XX", std::nullopt, "\"XX\" is unknown"},
      {"COM1:1200,N,8,1,", std::nullopt, "option"},
      {"COM1:1200,N,8,1,DS", std::nullopt, "needs a number"},
      {"COM1:1200,N,8,1,DSx", std::nullopt, "needs a number"},
      {"COM1:1200,N,8,1,RS1", std::nullopt, "\"RS1\" is unknown"},
      {"COM1:1200,N,8,1,me", std::nullopt, "\"me\" is unknown"},
      {"COM1:1200,N,8,1,DS0,DS0", std::nullopt, "twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.expected) {
      EXPECT_EQ(ParseOptionString(c.text), *c.expected);
      continue;
    }
    try {
      ParseOptionString(c.text);
      // Reached only if the parser accepted a bad string.
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      // Only std::invalid_argument gets here. A speed too large for an int must be reported that
      // way too; a std::out_of_range, as std::stoi throws, would pass this handler by and fail the
      // test.
      EXPECT_NE(std::string(e.what()).find(c.error_part), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace platform
