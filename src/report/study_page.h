#pragma once
// `linkchk study -o FILE.html`: a study as one page that needs nothing else
// (no script, no style sheet or font from elsewhere; pictures as inline SVG),
// in the style of the report's. For a sweep, one plot per figure against the
// swept value; then the channel's table and each point's stations.
//
// Pure: figures in, HTML out, the same bytes for the same figures.

#include <string>

#include "stats/study_figures.h"

namespace report {

std::string RenderStudy(const stats::Study& study);

}  // namespace report
