/*
 * Measures how two sets of runs over the same seeds differ, figure by figure, with a bootstrap
 * interval around each difference. Compare checks the pairing, summarises both sides, fixes a
 * Shape that covers both, then repeats the summary on resampled runs and takes quantiles of the
 * differences. Names and Values are joined by index alone, so they must list the figures in the
 * same order. Text and ToJson render the finished Comparison and estimate nothing themselves.
 */
#include "sim/comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace rotunda::sim {
namespace {

// How many bosses and rooms the figures cover: the larger of the two sides, fixed for every
// resample so that a resample without a boss-3 run still has a boss-3 figure (of 0 %).
struct Shape {
  int bosses = 0;
  int rooms = 1;  // the share alive on entering rooms 2 .. rooms
};

struct Figure {
  std::string name;
  std::string unit;
};

// A figure added here needs its value at the same place in Values. With 2 bosses and 3 rooms the
// list has 7 + 4 + 2 + 3 = 16 entries.
std::vector<Figure> Names(const Shape& shape) {
  std::vector<Figure> names;
  for (const char* p : {"p10", "p25", "p50", "p75", "p90", "p99"})
    names.push_back({std::string("rooms reached ") + p, "rooms"});
  names.push_back({"rooms reached mean", "rooms"});
  for (int k = 1; k <= shape.bosses; ++k) {
    names.push_back({"boss " + std::to_string(k) + " reached", "%"});
    names.push_back({"boss " + std::to_string(k) + " beaten", "%"});
  }
  for (int room = 2; room <= shape.rooms; ++room)
    names.push_back({"alive on entering room " + std::to_string(room), "%"});
  names.push_back({"tokens per minute", "tokens/min"});
  names.push_back({"collection unlocked after", "min"});
  names.push_back({"runs stopped at the cap", "%"});
  return names;
}

// The summary's figures in the order of Names(shape); shares in percent.
std::vector<double> Values(const Summary& s, const Shape& shape) {
  const RoomPercentiles& r = s.rooms;
  std::vector<double> v = {static_cast<double>(r.p10),
                           static_cast<double>(r.p25),
                           static_cast<double>(r.p50),
                           static_cast<double>(r.p75),
                           static_cast<double>(r.p90),
                           static_cast<double>(r.p99),
                           r.mean};
  for (int k = 1; k <= shape.bosses; ++k) {
    // A summary may hold fewer bosses than the shape; the missing ones count as 0 % and the index
    // stays in range.
    const bool any = k <= static_cast<int>(s.bosses.size());
    v.push_back(any ? 100.0 * s.bosses[k - 1].reachedShare : 0.0);
    v.push_back(any ? 100.0 * s.bosses[k - 1].beatenShare : 0.0);
  }
  for (int room = 2; room <= shape.rooms; ++room) {
    const bool any = room <= static_cast<int>(s.survival.size());
    // Entry 0 belongs to room 1, which has no figure, so room 2 reads survival[1].
    v.push_back(any ? 100.0 * s.survival[room - 1] : 0.0);
  }
  v.push_back(s.tokensPerMinute);
  // Infinite when the collection is never completed, so users of this figure have to test for that
  // before doing arithmetic with it.
  v.push_back(s.unlock.minutes);
  v.push_back(s.runs > 0 ? 100.0 * s.cappedRuns / s.runs : 0.0);
  return v;
}

// The figures need none of a line's per-kind maps: leaving them out makes a resample's copies
// cheap.
std::vector<RunLine> Slim(const std::vector<RunLine>& lines) {
  // Works on a copy, so the caller's lines keep their maps. The summaries that go into the result
  // are made from the full lines, and only the resamples use the slim ones.
  std::vector<RunLine> slim(lines);
  for (RunLine& line : slim) {
    line.doorHits.clear();
    line.wallLosses.clear();
    line.character.clear();
  }
  return slim;
}

// Throws RunLineError unless both sides are non-empty, equally long and have the same seed at
// every position. The same seeds in another order are refused too, because resampling pairs runs
// by index. Comparing the sizes first keeps b[i] in range.
void CheckPaired(const std::vector<RunLine>& a, const std::vector<RunLine>& b) {
  if (a.size() != b.size())
    throw RunLineError("the two sides have " + std::to_string(a.size()) + " and " +
                       std::to_string(b.size()) + " runs; a comparison needs the same seeds");
  if (a.empty()) throw RunLineError("no runs to compare; play at least one");
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].seed != b[i].seed)
      throw RunLineError("run " + std::to_string(i + 1) + " has seed " + std::to_string(a[i].seed) +
                         " under A and " + std::to_string(b[i].seed) +
                         " under B; a comparison needs the same seeds");
  }
}

// The value at a fraction 0..1 of sorted values, by nearest rank.
double Quantile(const std::vector<double>& sorted, double fraction) {
  const auto n = static_cast<double>(sorted.size());
  // Of 10 values, a fraction of 0.25 gives a rank of ceil(2.5) = 3, the third smallest. The clamp
  // turns a fraction of 0 into rank 1, where the index would otherwise wrap below zero. The list
  // must not be empty.
  const auto rank = static_cast<std::size_t>(std::clamp(std::ceil(fraction * n), 1.0, n));
  return sorted[rank - 1];
}

std::string Number(double value, const std::string& unit) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, unit == "rooms" || unit == "%" ? "%.1f" : "%.2f", value);
  return buffer;
}

}  // namespace

Comparison Compare(const std::vector<RunLine>& a, const std::vector<RunLine>& b,
                   const ComparisonOptions& options) {
  CheckPaired(a, b);
  Comparison result;
  result.runs = static_cast<int>(a.size());
  result.options = options;
  result.a = Summarize(a, options.model);
  result.b = Summarize(b, options.model);
  // Rooms go up to the larger 99th percentile, so the few runs beyond it add no rows: p99 values
  // of 14 and 17 give rooms 2 to 17. The minimum of 2 keeps at least one survival figure.
  const Shape shape{static_cast<int>(std::max(result.a.bosses.size(), result.b.bosses.size())),
                    std::max({2, result.a.rooms.p99, result.b.rooms.p99})};
  const std::vector<Figure> names = Names(shape);
  const std::vector<double> valuesA = Values(result.a, shape);
  const std::vector<double> valuesB = Values(result.b, shape);

  // Paired bootstrap: each resample draws n run indices with replacement and takes the same
  // runs from both sides, so what the seeds share (the same luck) cancels out of the difference.
  const std::vector<RunLine> slimA = Slim(a), slimB = Slim(b);
  // With the generator seeded from the options, the same runs and options give the same intervals
  // again on the same standard library.
  std::mt19937_64 random(options.seed);
  // Both bounds are inclusive. CheckPaired has already refused an empty side, for which size() - 1
  // would wrap around.
  std::uniform_int_distribution<std::size_t> pick(0, a.size() - 1);
  std::vector<std::vector<double>> differences(names.size());
  std::vector<RunLine> drawnA(a.size()), drawnB(b.size());
  for (int resample = 0; resample < options.resamples; ++resample) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      const std::size_t j = pick(random);
      drawnA[i] = slimA[j];
      drawnB[i] = slimB[j];
    }
    const std::vector<double> va = Values(Summarize(drawnA, options.model), shape);
    const std::vector<double> vb = Values(Summarize(drawnB, options.model), shape);
    for (std::size_t f = 0; f < names.size(); ++f) {
      // A resample with a non-finite side adds nothing, which leaves the list shorter than the
      // number of resamples; that shortfall is what marks the figure undefined below.
      if (std::isfinite(va[f]) && std::isfinite(vb[f])) differences[f].push_back(vb[f] - va[f]);
    }
  }

  // The part outside the interval is split evenly: a confidence of 0.9 leaves 0.05 at each end.
  const double tail = (1.0 - options.confidence) / 2.0;
  for (std::size_t f = 0; f < names.size(); ++f) {
    FigureDifference d;
    d.name = names[f].name;
    d.unit = names[f].unit;
    d.a = valuesA[f];
    d.b = valuesB[f];
    // A side that never finishes the collection, in the sample or in a resample, has no
    // difference to give.
    d.defined = std::isfinite(d.a) && std::isfinite(d.b) &&
                static_cast<int>(differences[f].size()) == options.resamples &&
                options.resamples > 0;
    if (d.defined) {
      // This is the difference of the full samples, not an average over the resamples, so it need
      // not lie in the middle of the interval.
      d.difference = d.b - d.a;
      // Quantile reads by position and relies on this sort. The order of the resamples is lost,
      // which no later step needs.
      std::sort(differences[f].begin(), differences[f].end());
      d.low = Quantile(differences[f], tail);
      d.high = Quantile(differences[f], 1.0 - tail);
    }
    result.figures.push_back(std::move(d));
  }
  return result;
}

std::string Text(const Comparison& c, const std::string& nameA, const std::string& nameB) {
  // Each row is formatted here and cut at 255 characters if longer; the two side names are
  // appended to the string directly and have no such limit.
  char line[256];
  std::string text = "Compared over the same " + std::to_string(c.runs) + " seeds: A is " + nameA +
                     ", B is " + nameB + "\n";
  std::snprintf(line, sizeof line,
                "%.0f %% intervals of B - A from %d paired bootstrap resamples\n\n",
                100.0 * c.options.confidence, c.options.resamples);
  text += line;
  std::snprintf(line, sizeof line, "%-32s %10s %10s %10s   %-22s\n", "figure", "A", "B", "B - A",
                "interval");
  text += line;
  for (const FigureDifference& d : c.figures) {
    const std::string unit = d.unit == "%" ? " %" : " " + d.unit;
    // One side may still be finite and shows its number beside the other's "never". The temporary
    // strings behind c_str() live until the snprintf call has ended.
    if (!d.defined) {
      std::snprintf(line, sizeof line, "%-32s %10s %10s %10s   %s\n", d.name.c_str(),
                    std::isfinite(d.a) ? Number(d.a, d.unit).c_str() : "never",
                    std::isfinite(d.b) ? Number(d.b, d.unit).c_str() : "never", "-",
                    "undefined (a side never gets there)");
    } else {
      const std::string interval =
          "[" + Number(d.low, d.unit) + ", " + Number(d.high, d.unit) + "]" + unit;
      std::snprintf(line, sizeof line, "%-32s %10s %10s %10s   %-22s %s\n", d.name.c_str(),
                    Number(d.a, d.unit).c_str(), Number(d.b, d.unit).c_str(),
                    Number(d.difference, d.unit).c_str(), interval.c_str(),
                    d.differs() ? "" : "no difference");
    }
    text += line;
  }
  return text;
}

nlohmann::ordered_json ToJson(const Comparison& c, const std::string& nameA,
                              const std::string& nameB) {
  using nlohmann::ordered_json;
  ordered_json figures = ordered_json::array();
  for (const FigureDifference& d : c.figures) {
    // JSON has no infinity: a side that never unlocks the collection is null.
    const auto finite = [](double v) {
      return std::isfinite(v) ? ordered_json(v) : ordered_json();
    };
    ordered_json f = {{"figure", d.name}, {"unit", d.unit}, {"a", finite(d.a)}, {"b", finite(d.b)}};
    // The three keys are present in either case, so a reader can tell an undefined figure by its
    // nulls and need not test for absent keys.
    if (d.defined) {
      f["difference"] = d.difference;
      f["interval"] = {d.low, d.high};
      f["differs"] = d.differs();
    } else {
      f["difference"] = nullptr;
      f["interval"] = nullptr;
      f["differs"] = nullptr;
    }
    figures.push_back(std::move(f));
  }
  return {{"runs", c.runs},
          {"a", nameA},
          {"b", nameB},
          {"confidence", c.options.confidence},
          {"resamples", c.options.resamples},
          {"method", "paired bootstrap over runs, nearest-rank percentile interval"},
          {"figures", std::move(figures)},
          {"summaryA", ToJson(c.a)},
          {"summaryB", ToJson(c.b)}};
}

}  // namespace rotunda::sim
