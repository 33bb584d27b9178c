#pragma once
// The run's pictures as inline SVG, each scaled to the page's width: the
// timeline, round trips over the run, and the histograms of attempts and of
// round-trip times.

#include <string>
#include <utility>
#include <vector>

#include "report/report.h"

namespace report {

std::string TimelineSvg(const Run& run, int index);
std::string RoundTripPlotSvg(const stats::RunStats& stats);
std::string AttemptsHistogramSvg(const stats::RunStats& stats);
std::string RoundTripHistogramSvg(const stats::RunStats& stats);
std::string DutySvg(double percent);
// The same, each appended to `svg`: a page is written into one string.
void AppendTimelineSvg(std::string& svg, const Run& run, int index);
void AppendRoundTripPlotSvg(std::string& svg, const stats::RunStats& stats);
void AppendAttemptsHistogramSvg(std::string& svg, const stats::RunStats& stats);
void AppendRoundTripHistogramSvg(std::string& svg, const stats::RunStats& stats);
void AppendDutySvg(std::string& svg, double percent);

// Bins for values in milliseconds: a round width (1, 2 or 5 times a power of
// ten) that makes 4 to 12 bins over the values' range; one bin holding them
// all when they are equal. Each bin: its label and its count.
struct Bin {
  long long from_ms = 0;
  long long to_ms = 0;  // exclusive
  int count = 0;
};
std::vector<Bin> RoundTripBins(const std::vector<stats::Duration>& values);

// "12.5", decimals as asked.
std::string Num(double value, int decimals);
void AppendNum(std::string& out, double value, int decimals);

}  // namespace report
