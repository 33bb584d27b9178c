/*
 * Lists a run's conditions as pairs of key and text for the log's start line, leaving out texts
 * that are empty and optional values that are not set.
 */
#include "stats/run_conditions.h"

#include <cstdio>

namespace stats {

namespace {
std::string Decimal(double value) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 12.50 becomes "12.5" and 5.0 becomes
  // "5".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> Fields(const RunConditions& c) {
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&out](const char* key, std::string value) {
    if (!value.empty()) out.emplace_back(key, std::move(value));
  };
  add("date", c.date);
  add("version", c.version);
  add("port", "COM" + std::to_string(c.port));
  add("station", c.station);
  add("mode", c.mode);
  add("answer", c.answer);
  add("peer", c.peer);
  // Tested for presence, not for zero: a loss of 0 is written as "loss=0".
  if (c.loss) add("loss", Decimal(*c.loss));
  if (c.bit_errors) add("bit-errors", Decimal(*c.bit_errors));
  if (c.seed) add("seed", std::to_string(*c.seed));
  if (c.test) add("test", std::to_string(*c.test));
  if (c.test_length) add("test-length", std::to_string(*c.test_length));
  if (c.gap) add("gap", Decimal(*c.gap));
  if (c.pass) add("pass", Decimal(*c.pass));
  add("site", c.site);
  add("note", c.note);
  add("device", c.device);
  return out;
}

}  // namespace stats
