#pragma once
// What a run was made under, as its log's start line records it and its report
// and JSON document show it: the program, the device or the simulator, the
// station, the mode, the simulated channel, the unattended test, the pass rate
// and the operator's own words on site and purpose.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stats {

struct RunConditions {
  std::string version;  // the program's
  std::string date;     // start, local time, ISO 8601 with its offset
  int port = 1;
  std::string device;  // the port's own description
  std::string station;
  std::string mode;    // "filtered" or "unfiltered"
  std::string answer;  // "ack" or "echo": a station left answering (--answer)
  // The simulator's far end, when the port is simulated.
  std::string peer;
  std::optional<double> loss;        // percent of transmissions spoiled
  std::optional<double> bit_errors;  // the chance of each bit received being flipped
  std::optional<unsigned long long> seed;
  // The unattended test.
  std::optional<int> test;
  std::optional<int> test_length;
  std::optional<double> gap;   // seconds between messages
  std::optional<double> pass;  // delivery percent that passes
  std::string site;
  std::string note;
};

// The start line's fields, in the order written, values not yet escaped;
// "device" last, the only field that may hold blanks as they are.
std::vector<std::pair<std::string, std::string>> Fields(const RunConditions& conditions);

}  // namespace stats
