/*
 * Fits numbers of the remote settings to wanted simulation figures by a random search within
 * bounds. ReadTarget checks the target file up front; Tune then gives NLopt the callback
 * Objective, which turns a point into values, has Play simulate them and returns Distance as the
 * number to minimise. One Search object on Tune's stack carries the state through NLopt's C code:
 * the points already played, the results so far and an error to rethrow once the search has been
 * cleaned up. ToJson and CandidateFromJson take a candidate to a JSON line and back, while
 * SettingsOf and Text turn one into a settings file and a table.
 */
#include "sim/tuning.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <limits>
#include <random>

#include "engine/json_remote_settings.h"
#include "platform/log.h"

namespace rotunda::sim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

// Same order as the array `percentiles` in FigureOf, which pairs the two by index; a change here
// needs the same change there.
constexpr const char* kPercentiles[] = {"p10", "p25", "p50", "p75", "p90", "p99", "mean"};
constexpr double kShareScale = 0.1;  // a share 0.1 off misses by 1, as a value 100 % off does
constexpr double kNeverMiss = 1e3;   // the miss of a figure that never comes (an endless unlock)

json ReadJson(const fs::path& file, const char* what) {
  std::ifstream in(file);
  if (!in) throw TuningError(file.string() + ": cannot be read; check the path of the " + what);
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw TuningError(file.string() + ": not JSON: " + e.what());
  }
}

// "name.N" with N a whole number 1 or more; 0 when `name` does not start with `prefix`.
int Numbered(const std::string& name, const std::string& prefix) {
  // rfind with start position 0 can match at the front only, so this is a starts-with test.
  if (name.rfind(prefix, 0) != 0) return 0;
  const std::string number = name.substr(prefix.size());
  // Four digits at most keep std::stoi from overflowing. "bossBeaten.12" gives 12; "bossBeaten.x"
  // gives 0, and so does "bossBeaten.0", which callers take as no match.
  if (number.empty() || number.size() > 4 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::stoi(number);
}

// Goes by the prefix alone and does not look at the number behind it. The answer picks the allowed
// range in ReadTarget and the scale of a miss in Distance.
bool IsShare(const std::string& name) {
  return name.rfind("aliveOnEntering.", 0) == 0 || name.rfind("bossReached.", 0) == 0 ||
         name.rfind("bossBeaten.", 0) == 0;
}

// Leaves `*value` as it is when the key is absent, so the defaults of Target stand.
void Positive(const json& root, const char* key, int* value, const fs::path& file) {
  if (!root.contains(key)) return;
  const json& v = root[key];
  // The type test comes first because get() on a text would throw a json error instead of a
  // TuningError. 200.0 is refused as well, being a float to the parser.
  if (!v.is_number_integer() || v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > 1000000)
    throw TuningError(file.string() + ": \"" + key + "\" is " + v.dump() +
                      "; expected a whole number from 1 to 1000000");
  *value = v.get<int>();
}

// The file tuned from with the candidate's values put in, whole numbers as whole numbers.
ordered_json PutIn(ordered_json settings, const std::map<std::string, double>& values,
                   const std::vector<TuningRange>& ranges) {
  // `settings` is a copy, so the search's own document stays as read. Keys outside `ranges` pass
  // through untouched, and at() throws if a range has no value.
  for (const TuningRange& range : ranges) {
    const double value = values.at(range.key);
    if (range.whole) {
      // A double 3 would be written as 3.0; the integer is written as 3, which keeps the key's
      // type in the file.
      settings[range.key] = static_cast<std::int64_t>(std::llround(value));
    } else {
      settings[range.key] = value;
    }
  }
  return settings;
}

// Like ReadJson, but ordered_json keeps the keys in the file's order, so a settings file written
// from it lists them as its source does.
ordered_json ReadSettings(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw TuningError(file.string() + ": cannot be read; check the remote-settings path");
  try {
    return ordered_json::parse(in);
  } catch (const json::exception& e) {
    throw TuningError(file.string() + ": not JSON: " + e.what());
  }
}

// What NLopt's C callback needs: the search's state, and the first error, which cannot be thrown
// through C code.
struct Search {
  // Not owned; the caller's Target has to outlive the search.
  const Target* target;
  SimulationOptions options;
  ordered_json tunedFrom;
  fs::path folder;                                  // candidates' settings files
  std::map<std::vector<double>, Candidate> played;  // whole keys rounded, so none plays twice
  TuningResult result;
  std::function<void(const Candidate&, int, int)> progress;
  std::exception_ptr error;
  // Kept here so that Objective can stop the search from inside the callback.
  nlopt_opt opt = nullptr;
};

// Simulates one candidate and measures it. The values travel through a settings file because the
// simulation takes its remote settings as a path; recording the result is left to Objective.
Candidate Play(Search& search, const std::map<std::string, double>& values) {
  const Target& target = *search.target;
  // Objective adds to `tried` after this returns, so the first candidate is number 1 here and no
  // two share a name.
  const fs::path file =
      search.folder / ("candidate-" + std::to_string(search.result.tried.size() + 1) + ".json");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Simulate gets its path.
  std::ofstream(file) << PutIn(search.tunedFrom, values, target.ranges).dump(2) << "\n";
  SimulationOptions options = search.options;
  options.remoteSettings = file;
  options.runs = target.runs;
  options.seed = target.seed;
  options.shard = options.shards = 1;  // a shard of a search plays every run of its candidates
  const Summary summary = Summarize(Simulate(options));
  Candidate candidate;
  candidate.values = values;
  candidate.distance = Distance(summary, target);
  for (const TargetFigure& figure : target.figures)
    candidate.figures[figure.name] = FigureOf(summary, figure.name);
  candidate.summary = ToJson(summary);
  // If the simulation throws, this line is skipped and the file goes with the whole folder at the
  // end of Tune.
  fs::remove(file);
  return candidate;
}

// NLopt calls this for each point it tries. `x[i]` belongs to `ranges[i]`, the order in which Tune
// filled the bounds. No exception may leave it, since the caller is C code.
double Objective(unsigned n, const double* x, double* gradient, void* data) {
  (void)gradient;  // a derivative-free method asks for none
  auto& search = *static_cast<Search*>(data);
  try {
    std::map<std::string, double> values;
    std::vector<double> key;
    for (unsigned i = 0; i < n; ++i) {
      const TuningRange& range = search.target->ranges[i];
      // NLopt moves in real numbers even for whole keys: 2.7 and 3.2 both become 3, so they share
      // a key in `played` and the second returns the stored distance.
      const double value = range.whole ? std::round(x[i]) : x[i];
      values[range.key] = value;
      key.push_back(value);
    }
    auto it = search.played.find(key);
    if (it == search.played.end()) {
      // Play runs before the insertion, so a candidate that throws leaves no entry behind.
      it = search.played.emplace(key, Play(search, values)).first;
      search.result.tried.push_back(it->second);
      // The first candidate is taken unconditionally: an unset best has distance 0, which no later
      // one could undercut.
      if (search.result.tried.size() == 1 || it->second.distance < search.result.best.distance)
        search.result.best = it->second;
      if (search.progress)
        search.progress(it->second, static_cast<int>(search.result.tried.size()),
                        search.target->evaluations);
    }
    return it->second.distance;
  } catch (...) {
    // The exception is parked for Tune to rethrow. The huge return value only satisfies the
    // signature; `result` is not touched by it.
    search.error = std::current_exception();
    nlopt_force_stop(search.opt);
    return std::numeric_limits<double>::max();
  }
}

// The game refuses a remote value outside its range; a bound it would refuse is refused here,
// before any candidate plays, with the game's own words.
class RangeLog : public Log {
 public:
  void Write(LogLevel level, std::string_view line) override {
    if (level >= LogLevel::Warning) lines += std::string(line) + " ";
  }
  std::string lines;
};

// Puts one bound into a copy of the bundled settings and lets the game's own parser judge it, the
// other keys keeping their bundled values. An empty source() is taken as a refusal, and the
// collected log lines become the reason.
void CheckBound(json settings, const TuningRange& range, double bound, const std::string& at) {
  settings[range.key] = range.whole ? json(std::llround(bound)) : json(bound);
  RangeLog log;
  if (JsonRemoteSettings::FromText(settings.dump(), "the tuning range", log)->source().empty())
    throw TuningError(at + "the game refuses " + json(bound).dump() + ": " + log.lines);
}

}  // namespace

Target ReadTarget(const fs::path& file, const fs::path& bundled) {
  const json root = ReadJson(file, "target file");
  const std::string where = file.string() + ": ";
  if (!root.is_object()) throw TuningError(where + "expected a JSON object of a target");
  for (const auto& [key, value] : root.items()) {
    (void)value;
    // A misspelt key such as "run" stops here instead of silently leaving the default in force.
    if (key != "runs" && key != "evaluations" && key != "seed" && key != "tune" &&
        key != "target" && key != "weights")
      throw TuningError(where + "unknown key \"" + key +
                        "\"; a target has runs, evaluations, seed, tune, target and weights");
  }
  Target target;
  target.file = file;
  Positive(root, "runs", &target.runs, file);
  Positive(root, "evaluations", &target.evaluations, file);
  if (root.contains("seed")) {
    // The parser stores whole numbers without a minus sign as unsigned, so -1 and 1.0 both fail
    // this test.
    if (!root["seed"].is_number_unsigned())
      throw TuningError(where + "\"seed\" is " + root["seed"].dump() +
                        "; expected a whole number 0 or more");
    target.seed = root["seed"].get<std::uint64_t>();
  }

  const json settings = ReadJson(bundled, "remote settings");
  if (!root.contains("tune") || !root["tune"].is_object() || root["tune"].empty())
    throw TuningError(where + "\"tune\" must be an object of key: [low, high], e.g. " +
                      "{\"max_hits_of_door\": [2, 5]}");
  for (const auto& [key, range] : root["tune"].items()) {
    const std::string at = where + "tune." + key + ": ";
    if (!settings.contains(key) || !settings[key].is_number())
      throw TuningError(at + "not a number key of " + bundled.string() +
                        "; only the remotely tuned numbers can be tuned");
    // The type checks stand before get<double>(), which would throw a json error on a text. Equal
    // bounds such as [3, 3] are refused too.
    if (!range.is_array() || range.size() != 2 || !range[0].is_number() || !range[1].is_number() ||
        !(range[0].get<double>() < range[1].get<double>()))
      throw TuningError(at + "expected [low, high] with low < high, found " + range.dump());
    // Whether a key is whole follows from the bundled value, not from how the range is written:
    // with 3 in the bundled file, [2.0, 5.0] is still a whole range.
    target.ranges.push_back(
        {key, range[0].get<double>(), range[1].get<double>(), settings[key].is_number_integer()});
    for (const double bound : {target.ranges.back().low, target.ranges.back().high})
      CheckBound(settings, target.ranges.back(), bound, at);
  }

  if (!root.contains("target") || !root["target"].is_object() || root["target"].empty())
    throw TuningError(where + "\"target\" must be an object of figure: value, e.g. " +
                      "{\"bossBeaten.1\": 0.25}");
  for (const auto& [name, value] : root["target"].items()) {
    const std::string at = where + "target." + name + ": ";
    // Has to come before the range checks: IsShare would accept "bossBeaten.x" by its prefix,
    // while FigureOf rejects it. The figure of the empty summary is dropped.
    FigureOf(Summary{}, name);  // throws for a figure it does not know
    if (!value.is_number() || !std::isfinite(value.get<double>()))
      throw TuningError(at + "expected a number, found " + value.dump());
    const double v = value.get<double>();
    if (IsShare(name) && (v < 0.0 || v > 1.0))
      throw TuningError(at + "a share from 0 to 1, found " + value.dump());
    // Distance divides by this value, so 0 is not allowed. A share may be 0 because its miss is
    // divided by a fixed scale.
    if (!IsShare(name) && v <= 0.0)
      throw TuningError(at + "expected above 0, found " + value.dump());
    target.figures.push_back({name, v, 1.0});
  }
  // Read after "target", since a weight can only adjust a figure already in the list; figures not
  // named here keep weight 1.
  if (root.contains("weights")) {
    for (const auto& [name, weight] : root["weights"].items()) {
      auto figure = std::find_if(target.figures.begin(), target.figures.end(),
                                 [&](const TargetFigure& f) { return f.name == name; });
      if (figure == target.figures.end())
        throw TuningError(where + "weights." + name + ": not a figure of \"target\"");
      if (!weight.is_number() || !(weight.get<double>() > 0.0))
        throw TuningError(where + "weights." + name + ": expected a number above 0");
      figure->weight = weight.get<double>();
    }
  }
  return target;
}

// Rooms and bosses count from 1 in names and from 0 in the vectors, so "aliveOnEntering.6" reads
// survival[5]. A number past the end gives 0 rather than an error, which also lets ReadTarget test
// names on an empty summary.
double FigureOf(const Summary& summary, const std::string& name) {
  if (const int room = Numbered(name, "aliveOnEntering."); room > 0)
    return room <= static_cast<int>(summary.survival.size()) ? summary.survival[room - 1] : 0.0;
  for (const bool beaten : {false, true}) {
    if (const int k = Numbered(name, beaten ? "bossBeaten." : "bossReached."); k > 0) {
      if (k > static_cast<int>(summary.bosses.size())) return 0.0;
      return beaten ? summary.bosses[k - 1].beatenShare : summary.bosses[k - 1].reachedShare;
    }
  }
  const RoomPercentiles& r = summary.rooms;
  const double percentiles[] = {static_cast<double>(r.p10),
                                static_cast<double>(r.p25),
                                static_cast<double>(r.p50),
                                static_cast<double>(r.p75),
                                static_cast<double>(r.p90),
                                static_cast<double>(r.p99),
                                r.mean};
  for (std::size_t i = 0; i < std::size(kPercentiles); ++i) {
    if (name == std::string("roomsReached.") + kPercentiles[i]) return percentiles[i];
  }
  if (name == "collectionMinutes") return summary.unlock.minutes;
  if (name == "tokensPerMinute") return summary.tokensPerMinute;
  throw TuningError("no figure \"" + name +
                    "\"; the figures are aliveOnEntering.ROOM, bossReached.K, bossBeaten.K, "
                    "roomsReached.p10 .. p99 or .mean, collectionMinutes and tokensPerMinute");
}

// For example, a share of 0.35 against 0.25 misses by 1, and 210 minutes against 140 misses by
// 0.5. With weights 1 and 0.5 the result is sqrt((1 + 0.125) / 1.5), about 0.87.
double Distance(const Summary& summary, const Target& target) {
  double sum = 0.0, weights = 0.0;
  for (const TargetFigure& figure : target.figures) {
    const double value = FigureOf(summary, figure.name);
    // An infinite figure gets a large finite miss, so the sum stays finite and the other figures
    // can still tell two such candidates apart.
    const double miss = !std::isfinite(value)  ? kNeverMiss
                        : IsShare(figure.name) ? (value - figure.value) / kShareScale
                                               : (value - figure.value) / figure.value;
    sum += figure.weight * miss * miss;
    weights += figure.weight;
  }
  // Without figures there is nothing to miss, and the test avoids dividing 0 by 0.
  return weights > 0.0 ? std::sqrt(sum / weights) : 0.0;
}

ordered_json ToJson(const Candidate& candidate, const Target& target) {
  ordered_json values = ordered_json::object();
  for (const TuningRange& range : target.ranges) {
    const double v = candidate.values.at(range.key);
    values[range.key] = range.whole ? ordered_json(std::llround(v)) : ordered_json(v);
  }
  ordered_json figures = ordered_json::object();
  // JSON has no infinity, so a figure that is not finite is written as null.
  for (const auto& [name, value] : candidate.figures)
    figures[name] = std::isfinite(value) ? ordered_json(value) : ordered_json();
  return {{"values", std::move(values)},
          {"distance", candidate.distance},
          {"figures", std::move(figures)},
          {"summary", candidate.summary}};
}

// Reads back what ToJson wrote. The shape is checked before any value is taken, so a line of
// another kind ends in a TuningError; the summary is optional and stays null when absent.
Candidate CandidateFromJson(const json& line) {
  Candidate candidate;
  if (!line.is_object() || !line.contains("values") || !line["values"].is_object() ||
      !line.contains("distance") || !line["distance"].is_number() || !line.contains("figures") ||
      !line["figures"].is_object())
    throw TuningError("not a tuning line: expected an object with values, distance and figures");
  for (const auto& [key, value] : line["values"].items()) {
    if (!value.is_number()) throw TuningError("values." + key + " is not a number");
    candidate.values[key] = value.get<double>();
  }
  candidate.distance = line["distance"].get<double>();
  for (const auto& [name, value] : line["figures"].items()) {
    // The inverse of ToJson's null: a figure that is not a number becomes infinity again.
    candidate.figures[name] =
        value.is_number() ? value.get<double>() : std::numeric_limits<double>::infinity();
  }
  if (line.contains("summary")) candidate.summary = line["summary"];
  return candidate;
}

TuningResult Tune(const Target& target, const SimulationOptions& options,
                  const std::function<void(const Candidate&, int, int)>& progress) {
  Search search;
  search.target = &target;
  search.options = options;
  search.progress = progress;
  const fs::path tunedFrom = options.remoteSettings.empty()
                                 ? options.dataFiles / "remote-settings.json"
                                 : options.remoteSettings;
  search.tunedFrom = ReadSettings(tunedFrom);
  // Random digits in the folder name keep searches running at the same time on one machine from
  // overwriting each other's candidate files.
  std::random_device entropy;
  search.folder = fs::temp_directory_path() /
                  ("rotunda-tune-" + std::to_string(entropy()) + std::to_string(entropy()));
  fs::create_directories(search.folder);

  const unsigned n = static_cast<unsigned>(target.ranges.size());
  std::vector<double> low, high, x;
  for (const TuningRange& range : target.ranges) {
    low.push_back(range.low);
    high.push_back(range.high);
    // operator[] adds a null for a key the file lacks; the start is then the low bound, and PutIn
    // later overwrites the null.
    const json& start = search.tunedFrom[range.key];
    // NLopt needs a starting point inside the bounds: a current value of 7 with the range [2, 5]
    // starts at 5.
    x.push_back(
        std::clamp(start.is_number() ? start.get<double>() : range.low, range.low, range.high));
  }
  search.opt = nlopt_create(NLOPT_GN_CRS2_LM, n);
  // Each shard of a sharded search starts its random search from a seed of its own.
  nlopt_srand(static_cast<unsigned long>(target.seed + options.shard));
  nlopt_set_lower_bounds(search.opt, low.data());
  nlopt_set_upper_bounds(search.opt, high.data());
  nlopt_set_min_objective(search.opt, Objective, &search);
  // Points answered from `played` count towards this limit too, so `tried` can end up shorter than
  // `evaluations`.
  nlopt_set_maxeval(search.opt, target.evaluations);
  nlopt_set_stopval(search.opt, 1e-12);  // a candidate that hits every figure ends the search
  double best = 0.0;
  // The point left in `x` is not used, as it may hold unrounded values; the answer is
  // `search.result.best`. If NLopt never calls Objective, `tried` stays empty and the check below
  // reports it.
  nlopt_optimize(search.opt, x.data(), &best);
  nlopt_destroy(search.opt);
  std::error_code ignored;
  // Cleaned up before the rethrow, and with an error code so that a failed removal cannot hide the
  // search's own error.
  fs::remove_all(search.folder, ignored);
  if (search.error) std::rethrow_exception(search.error);
  if (search.result.tried.empty()) throw TuningError("the search played no candidate");
  // A member of a local is not moved by a plain return, so without std::move all the summaries
  // would be copied.
  return std::move(search.result);
}

// Works without a Target: the type already in the file decides whether a value is rounded. A key
// the file does not have is added as a real number.
ordered_json SettingsOf(const Candidate& candidate, const fs::path& tunedFrom) {
  ordered_json settings = ReadSettings(tunedFrom);
  for (const auto& [key, value] : candidate.values) {
    if (settings.contains(key) && settings[key].is_number_integer()) {
      settings[key] = static_cast<std::int64_t>(std::llround(value));
    } else {
      settings[key] = value;
    }
  }
  return settings;
}

// The values are shown to four significant digits, so SettingsOf is the source for exact ones.
// snprintf cuts a line that would not fit the buffer.
std::string Text(const Candidate& best, const Target& target) {
  char line[256];
  std::string text = "Best of the search (distance " + std::to_string(best.distance) +
                     "; 0 hits every figure, 1 misses each by a tenth of a share or all of "
                     "a value):\n";
  for (const auto& [key, value] : best.values) {
    std::snprintf(line, sizeof line, "  %-40s %12.4g\n", key.c_str(), value);
    text += line;
  }
  std::snprintf(line, sizeof line, "\n%-26s %12s %12s\n", "figure", "target", "reached");
  text += line;
  for (const TargetFigure& figure : target.figures) {
    const auto it = best.figures.find(figure.name);
    // A figure the candidate does not carry, as can happen with one read back from JSON, is shown
    // as 0.
    const double reached = it == best.figures.end() ? 0.0 : it->second;
    std::snprintf(line, sizeof line, "%-26s %12.3f %12.3f\n", figure.name.c_str(), figure.value,
                  reached);
    text += line;
  }
  return text;
}

}  // namespace rotunda::sim
