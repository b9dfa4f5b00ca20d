// The balance simulator's picture: on the left the share of runs alive by room, with the boss
// rooms marked; on the right the tokens-per-minute histogram of the runs. A 1200 x 600 PNG, of
// one sweep or of the two sides of a comparison.
//
// [x] axes with ticks, labels and a light grid; boss rooms as dashed lines
// [x] an open last histogram bar (the top 1 % of runs) drawn apart and labelled "≥"
// [ ] other sizes, colour themes or vector output
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sim/summary.h"

namespace rotunda::sim {

inline constexpr int kPlotWidth = 1200;  // pixels
inline constexpr int kPlotHeight = 600;

// Draws the plot of `summary` to `png`. False with `*error` saying why (no runs, a file that
// cannot be written) and nothing else done; `error` may be null.
bool WritePlot(const Summary& summary, const std::filesystem::path& png, std::string* error);

// A comparison: both sides' curves and histograms on one picture, each in its own colour.
struct PlotSide {
  std::string name;        // the side's settings file, for the legend
  const Summary* summary;  // not owned
};
bool WritePlot(const std::vector<PlotSide>& sides, const std::filesystem::path& png,
               std::string* error);

}  // namespace rotunda::sim
