#pragma once
// A number as printf's "%.Nf" writes it (the same digits, rounding and
// "nan"/"inf"), without printf: a report writes tens of thousands of them.

#include <string>

namespace stats {

void AppendFixed(std::string& out, double value, int decimals);
std::string FixedText(double value, int decimals);

}  // namespace stats
