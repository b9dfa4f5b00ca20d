// A player's first days: each player keeps one data folder for all their sessions, and each
// session is a launch of its own, in a worker process, against a clock that starts at the
// session's hour of its day and moves on with game time. The bot plays as a casual player: it
// claims the daily reward and the gift when they are ready, sits through the launch
// interstitials, now and then rates the game and takes a continue, and takes the free paths:
// a video for tokens when the menu offers one, random characters for 500 tokens while it holds
// them, and its runs from the daily event while the event runs.
//
// [x] sessions a day at set hours, minutes a session, players with seeds S + i, shards of them
// [x] per day: tokens by source, characters unlocked by way, ads seen by kind (rewarded videos
//     by the offer they were watched for), daily-event runs, the best room
// [x] the time service answered from the session's clock, without the network
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace rotunda::sim {

struct LifetimeOptions {
  int days = 7;
  int sessionsPerDay = 3;       // at kSessionHours (the first N of them)
  double sessionMinutes = 8.0;  // game minutes a session
  int players = 1;              // in the whole sweep, over every shard
  std::uint64_t seed = 1;       // player i plays with seed + i
  double skill = 0.9;
  double continueChance = 0.3;
  double rateChance = 0.05;  // menu visits that open the rate-us dialog
  int videosPerVisit = 1;    // videos for tokens a menu visit watches, when one is offered
  int threads = 1;           // players played at a time
  int shard = 1, shards = 1;
  std::filesystem::path remoteSettings;
  std::filesystem::path dataFiles;
  std::filesystem::path builtFiles;
};

// The hours of a day's sessions, earliest first: breakfast, lunch, evening, then the gaps.
inline constexpr int kSessionHours[] = {8, 13, 20, 11, 17, 22, 6, 15};
inline constexpr int kMostSessionsPerDay = 8;
// Day 1 begins at midnight UTC of Monday 4 January 2027 (seconds since 1970).
inline constexpr std::int64_t kFirstDayUtc = 1799020800;

// One player's one day, summed over its sessions.
struct DayLine {
  std::uint64_t seed = 0;  // the player's
  int day = 1;             // from 1
  int sessions = 0;
  std::map<std::string, int> tokens;  // by source: Room, Boss, Video, Purchase, DailyReward, Gift
  // by way: cards, purchase (500 tokens), daily (reward), gift, secret (missions), legendary
  std::map<std::string, int> unlocked;
  std::map<std::string, int> claims;  // daily (reward), gift, event (runs started from it)
  int collection = 0;                 // characters unlocked at the day's end, in all
  // interstitial, rewarded, banner, and the rewarded videos paid by the offer they were watched
  // for: rewarded.tokens, rewarded.legendary, rewarded.cards (a fresh deal), rewarded.continue
  std::map<std::string, int> ads;
  int bestRoom = 0;  // the furthest room reached that day
};

nlohmann::json ToJson(const DayLine& line);
DayLine DayLineFromJson(const nlohmann::json& json);  // throws on a line that is not one

// Throws SimulationError for options that cannot run, naming the option.
void Validate(const LifetimeOptions& options);

// Plays the shard's players, `threads` at a time, and returns their days, player by player.
std::vector<DayLine> SimulateLifetime(
    const LifetimeOptions& options, const std::function<void(int done, int total)>& progress = {});

// The lines of every player summed day by day: seed 0, one line a day.
std::vector<DayLine> SumByDay(const std::vector<DayLine>& lines);

// The per-day table, one row a day and a last row of the whole.
std::string DayTable(const std::vector<DayLine>& byDay, int players);

}  // namespace rotunda::sim
