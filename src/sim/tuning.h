// Tuning the remote settings to a target: NLopt searches the keys a target file names, within its
// ranges, for the values whose simulated runs come closest to the target's figures (the share
// alive on entering a room, the share that reaches or beats a boss, the rooms reached, the play
// time the collection takes). Every candidate plays the same seeds, so two candidates differ by
// their settings only.
//
// [x] whole-number keys stay whole (the game reads them as integers)
// [x] a multi-start search sharded over an array job: shard k starts from its own seed, and
//     --merge takes the best candidate of all shards
// [x] the best settings file and its summary written beside the target file
// [ ] tuning the fixed rules (tokens per room, prices, rewards): they are not remote settings
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/simulation.h"
#include "sim/summary.h"

namespace rotunda::sim {

// One figure the target asks for.
struct TargetFigure {
  std::string name;    // "aliveOnEntering.6", "bossReached.1", "bossBeaten.1",
                       // "roomsReached.p50", "collectionMinutes"
  double value = 0.0;  // a share 0..1, rooms or minutes
  double weight = 1.0;
};

struct TuningRange {
  std::string key;  // a remote-settings key of the bundled file that holds a number
  double low = 0.0, high = 0.0;
  bool whole = false;  // the bundled file holds a whole number there
};

struct Target {
  std::filesystem::path file;
  std::vector<TargetFigure> figures;
  std::vector<TuningRange> ranges;
  int runs = 200;          // runs per candidate
  int evaluations = 60;    // candidates per search (per shard)
  std::uint64_t seed = 1;  // of the runs; shard k of a search starts its optimiser from seed + k
};

class TuningError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a target file:
//   {"runs": 200, "evaluations": 60, "seed": 1,
//    "tune": {"max_hits_of_door": [2, 5], "room_spindle_speed": [40, 160]},
//    "target": {"aliveOnEntering.6": 0.5, "bossBeaten.1": 0.25, "collectionMinutes": 140},
//    "weights": {"collectionMinutes": 0.5}}
// Throws TuningError naming the file, the key and the fix. `bundled` is the remote-settings file
// whose keys and value types the ranges must match.
Target ReadTarget(const std::filesystem::path& file, const std::filesystem::path& bundled);

// The figure `name` of a summary (as in TargetFigure::name); throws TuningError for a name it
// does not know.
double FigureOf(const Summary& summary, const std::string& name);

// How far a summary is from the target: the weighted root mean square of each figure's miss, a
// share's miss in tenths (0.1 off counts 1) and the others relative to the target value.
double Distance(const Summary& summary, const Target& target);

// One candidate the search played.
struct Candidate {
  std::map<std::string, double> values;   // key -> value, whole where the key is
  double distance = 0.0;                  // Distance() of its summary
  std::map<std::string, double> figures;  // the target's figures as the candidate played them
  nlohmann::ordered_json summary;         // ToJson() of its summary
};

nlohmann::ordered_json ToJson(const Candidate& candidate, const Target& target);
Candidate CandidateFromJson(const nlohmann::json& json);  // throws TuningError

struct TuningResult {
  Candidate best;
  std::vector<Candidate> tried;  // in the order played
};

// Searches with NLopt's controlled random search (CRS2 with local mutation, a global method for
// bounded, noisy-looking objectives that need no gradient). `options` gives the sweep's other
// options (threads, skill, the data folders); its remoteSettings is the file tuned from.
// `progress` (may be empty) hears each candidate as it is played.
TuningResult Tune(const Target& target, const SimulationOptions& options,
                  const std::function<void(const Candidate&, int done, int total)>& progress = {});

// The remote-settings file of a candidate: the file tuned from with its values put in.
nlohmann::ordered_json SettingsOf(const Candidate& candidate,
                                  const std::filesystem::path& tunedFrom);

// What the search reached against each figure of the target, as aligned lines.
std::string Text(const Candidate& best, const Target& target);

}  // namespace rotunda::sim
