// The balance simulator: plays headless runs with the bot, each from a fresh preference store (or
// a copy of a given one), against a chosen remote-settings file, and gives one RunLine per run.
//
// [x] run i of a sweep plays with seed + i; the same seed gives the same line, whatever else runs
// [x] the K-th of M equal slices of a sweep's runs, for array jobs
// [x] runs spread over worker processes: the game keeps static instances, so one game a process
// [x] the bot's skill, the continue offers taken, the playing character, a time cap per run
// [ ] drawing, sound, the network: a simulated run needs none of them
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/run_line.h"

namespace rotunda::sim {

struct SimulationOptions {
  int runs = 100;               // in the whole sweep, over every shard
  std::uint64_t seed = 1;       // run i plays with seed + i
  double skill = 0.9;           // the bot's skill, 0..1 (see BotOptions::LateChanceOfSkill)
  double continueChance = 0.0;  // continue offers taken; 0 declines every one
  std::string character;        // e.g. "3Rare"; empty: the character of a first start
  int threads = 1;              // runs played at a time
  int shard = 1, shards = 1;    // the shard-th of `shards` slices of the runs, from 1
  double maxMinutes = 30.0;     // game minutes a run may last before it is stopped as capped
  std::filesystem::path remoteSettings;  // empty: the bundled data/remote-settings.json
  std::filesystem::path store;           // a preference store to start from; empty: fresh
  std::filesystem::path dataFiles;       // data/ (scene.json, remote-settings.json)
  std::filesystem::path builtFiles;      // share/rotunda of the build (the clips)
};

// A bad option or input file; its text names the option or the file, the key and the fix.
class SimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws SimulationError for options that cannot run: runs, threads, skill and the shard out of
// range, a character that is not in the roster, a remote-settings file that is not JSON, holds
// a key the game does not read or a value of another type than the bundled file's, a store that
// is not a preference store.
void Validate(const SimulationOptions& options);

// The seeds of the shard-th of `shards` equal slices of runs seed .. seed + runs - 1: the
// slices are consecutive, differ in size by at most one, and cover every seed exactly once.
std::vector<std::uint64_t> ShardSeeds(std::uint64_t seed, int runs, int shard, int shards);

// Plays one run in this process, in `folder` (its data directory; made when missing). Only one
// game may live in a process at a time and its static instances stay behind: Simulate runs each
// in a process of its own. `played` (may be empty) hears the line before the game is taken down,
// so a worker process can end there and spare the teardown. Throws on a run that cannot start.
RunLine PlayOneRun(const SimulationOptions& options, std::uint64_t seed,
                   const std::filesystem::path& folder,
                   const std::function<void(const RunLine&)>& played = {});

// The test ads' app key of a run: they start only with one, and their videos carry the continues.
std::string AdKeyOf(std::uint64_t seed);

// The workers every sweep uses: job i runs in a child process of its own, in the folder
// <work folder>/<seeds[i]>, at most `threads` at a time. `play(i, folder)` runs in the child and
// ends the process with status 0 once it has left its result in the folder (a play that returns
// counts as failed); `collect(i, status, folder)` runs in this process as each child ends, reads
// what it left and returns "" or why the sweep fails, after which no job starts. `progress` (may
// be empty) hears the count done. Throws std::runtime_error with the first failure.
void RunInWorkers(
    const std::vector<std::uint64_t>& seeds, int threads,
    const std::function<void(std::size_t i, const std::filesystem::path& folder)>& play,
    const std::function<std::string(std::size_t i, int status,
                                    const std::filesystem::path& folder)>& collect,
    const std::function<void(int done, int total)>& progress = {});

// Validates, then plays the shard's runs, `threads` at a time, each in a child process, and
// returns their lines in seed order. `progress` (may be empty) hears the count done after each.
// Throws SimulationError for bad options and std::runtime_error for a run that failed.
std::vector<RunLine> Simulate(const SimulationOptions& options,
                              const std::function<void(int done, int total)>& progress = {});

}  // namespace rotunda::sim
