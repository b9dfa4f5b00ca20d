// The balance simulator's summary of many runs: how far they get, how many reach and beat each
// boss, who is still alive in each room, tokens per minute, and the play time the collection
// takes. Also reads and merges the JSON-lines files the simulator writes.
//
// [x] percentiles of rooms reached by the nearest-rank method: the p-th percentile of n sorted
//     values is the value at rank ceil(p / 100 * n) (1-based), always one of the values; no
//     interpolation
// [x] boss rooms told from the data: boss k's room is the lowest room reached by a run that
//     entered boss k (exact as soon as one run lost there)
// [x] merging shards; a seed seen twice is an error
// [ ] weighting runs: every run counts once, whatever its skill or character
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/run_line.h"

namespace rotunda::sim {

// How the collection is unlocked outside the legendary and secret characters.
struct UnlockModel {
  int characters = 47;           // drawable characters: 15 Common, 16 Rare, 16 Epic
  int tokensPerCharacter = 500;  // tokens that buy one locked character at random
};

struct RoomPercentiles {
  int p10 = 0, p25 = 0, p50 = 0, p75 = 0, p90 = 0, p99 = 0;  // rooms, nearest rank
  int max = 0;
  double mean = 0.0;
};

struct BossShare {
  int room = 0;               // estimated room of this boss (see the top of this header)
  double reachedShare = 0.0;  // runs with bossesReached >= k, 0..1
  double beatenShare = 0.0;   // runs with bossesBeaten >= k, 0..1
};

// One bar of the tokens-per-minute histogram: runs with from <= value < to. The last bar may be
// open (to = infinity) and hold the top 1 % so one outlier cannot squash the others.
struct HistogramBin {
  double from = 0.0;  // tokens per minute
  double to = 0.0;
  int runs = 0;
};

struct UnlockEstimate {
  UnlockModel model;
  double cardsPerMinute = 0.0;
  double tokensPerMinute = 0.0;
  double minutes = 0.0;  // model.characters / (cards/min + tokens/min / tokensPerCharacter);
                         // infinity when the runs earn neither
};

struct Summary {
  int runs = 0;
  int cappedRuns = 0;  // stopped at the time cap before they were lost
  RoomPercentiles rooms;
  std::vector<BossShare> bosses;  // [k - 1]: boss k, k = 1..the most bosses any run reached
  std::vector<double> survival;   // [r - 1]: share of runs alive on entering room r, 0..1
  double minutesPlayed = 0.0;     // all runs together
  std::int64_t tokensEarned = 0;
  std::int64_t cardsTurned = 0;
  double tokensPerMinute = 0.0;  // all tokens over all minutes (long runs weigh more)
  std::vector<HistogramBin> tokensPerMinuteByRun;  // runs that lasted more than zero seconds
  std::map<std::string, std::int64_t> doorHits;    // door kind -> contacts, all runs
  std::map<int, std::int64_t> wallLosses;          // room -> losses against the wall, all runs
  UnlockEstimate unlock;
};

Summary Summarize(const std::vector<RunLine>& lines, const UnlockModel& model = {});

// A short report of aligned table lines with units, ending in a newline.
std::string Text(const Summary& summary);
nlohmann::ordered_json ToJson(const Summary& summary);

// Reads every line of every file in order. Throws RunLineError naming the file and the line
// number for a line that cannot be read, and naming the seed and both places for a seed seen
// twice (two shards that overlap). Blank lines at the end of a file are fine.
std::vector<RunLine> ReadLines(const std::vector<std::filesystem::path>& files);

}  // namespace rotunda::sim
