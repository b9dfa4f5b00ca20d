// Two remote-settings files played by the same seeds, figure by figure: each summary figure under
// A and under B, their difference (B - A) and a 95 % interval of it from a paired bootstrap over
// the runs (a resample draws run seeds, and each drawn seed brings its run under A and under B).
//
// [x] every figure of the summary that is one number: rooms reached, boss shares, the share alive
//     on entering each room, tokens per minute, the collection's unlock time, capped runs
// [x] an interval that holds 0 reads "no difference"
// [x] reproducible: the resamples come from a seed of their own
// [ ] corrections for looking at many figures at once: each interval stands alone
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/run_line.h"
#include "sim/summary.h"

namespace rotunda::sim {

struct ComparisonOptions {
  int resamples = 1000;      // bootstrap resamples; more narrows the interval's own noise
  std::uint64_t seed = 1;    // of the resampling, not of the runs
  double confidence = 0.95;  // of the interval, 0..1
  UnlockModel model;         // for the unlock-time figure
};

struct FigureDifference {
  std::string name;  // "rooms reached p50", "boss 1 beaten", "alive on entering room 6"
  std::string unit;  // "rooms", "%", "tokens/min", "min"
  double a = 0.0;    // the figure under A (a share in %, as shown)
  double b = 0.0;
  double difference = 0.0;  // b - a
  double low = 0.0;         // the interval of the difference
  double high = 0.0;
  bool defined = true;  // false when a side has no finite value (an unlock that never comes)
  bool differs() const { return defined && (low > 0.0 || high < 0.0); }
};

struct Comparison {
  int runs = 0;
  ComparisonOptions options;
  Summary a, b;
  std::vector<FigureDifference> figures;
};

// `a` and `b` are the runs of the same seeds, in the same order, under A and under B. Throws
// RunLineError when they are not (another count, a seed missing on one side).
Comparison Compare(const std::vector<RunLine>& a, const std::vector<RunLine>& b,
                   const ComparisonOptions& options = {});

// Aligned lines: figure, A, B, difference, interval, and "no difference" where it holds 0.
std::string Text(const Comparison& comparison, const std::string& nameA, const std::string& nameB);
nlohmann::ordered_json ToJson(const Comparison& comparison, const std::string& nameA,
                              const std::string& nameB);

}  // namespace rotunda::sim
