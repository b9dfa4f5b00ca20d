/*
 * Turns records of single runs into one set of statistics and renders that set as a text report or
 * as JSON. ReadLines merges the input files into one vector, Summarize folds the vector into a
 * Summary, and Text and ToJson only read the result. The helpers for percentiles, bosses and
 * survival index into the runs or divide by their number, so Summarize returns before calling them
 * when there are no runs. The per-run rates gathered in its main loop feed the histogram, and the
 * totals feed the unlock estimate. Nothing is kept between calls.
 */
#include "sim/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <numeric>
#include <utility>

namespace rotunda::sim {
namespace {

// Marks two things that readers test with std::isinf: the upper edge of an open histogram bar, and
// an unlock time that is never reached.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The value at rank ceil(percent / 100 * n) of sorted values; integer arithmetic keeps the
// rank exact (a double 0.9 * 10 is not always 9).
template <typename T>
T NearestRank(const std::vector<T>& sorted, int percent) {
  const std::size_t n = sorted.size();
  // Adding 99 before dividing rounds up: percent 90 of 10 values gives (900 + 99) / 100 = 9, the
  // ninth value. The values must be sorted and not empty, since even the lowest rank reads
  // sorted[0].
  const std::size_t rank = std::max<std::size_t>(1, (percent * n + 99) / 100);
  return sorted[rank - 1];
}

// 1, 2 or 5 times a power of ten, the smallest at least `rough`.
double NiceStep(double rough) {
  // `rough` must be above zero for the logarithm. For 2.2 the power is 1 and the result 5; for 7
  // no factor is large enough and the fallback gives 10.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    // The small tolerance keeps a value that rounding pushed just above 2 at 2 instead of jumping
    // to 5.
    if (rough <= factor * power * (1.0 + 1e-9)) return factor * power;
  }
  return 10.0 * power;
}

RoomPercentiles RoomsReached(const std::vector<RunLine>& lines) {
  std::vector<int> rooms;
  rooms.reserve(lines.size());
  for (const RunLine& line : lines) rooms.push_back(line.roomsReached);
  std::sort(rooms.begin(), rooms.end());
  RoomPercentiles p;
  p.p10 = NearestRank(rooms, 10);
  p.p25 = NearestRank(rooms, 25);
  p.p50 = NearestRank(rooms, 50);
  p.p75 = NearestRank(rooms, 75);
  p.p90 = NearestRank(rooms, 90);
  p.p99 = NearestRank(rooms, 99);
  p.max = rooms.back();
  // The 0.0 start value makes the sum a double, so the mean keeps its fraction and a large total
  // cannot overflow an int.
  p.mean = std::accumulate(rooms.begin(), rooms.end(), 0.0) / rooms.size();
  return p;
}

// Sizes every array by the most bosses any run reached, so the result is empty when no run reached
// one. Both shares divide by all runs, not by the runs that got to that boss.
std::vector<BossShare> Bosses(const std::vector<RunLine>& lines) {
  int most = 0;
  for (const RunLine& line : lines) most = std::max(most, line.bossesReached);
  std::vector<BossShare> bosses(most);
  std::vector<int> reached(most, 0), beaten(most, 0);
  std::vector<int> lowestRoom(most, std::numeric_limits<int>::max());
  for (const RunLine& line : lines) {
    for (int k = 0; k < line.bossesReached; ++k) {
      ++reached[k];
      // The run that reached the most bosses passes through here for each k, so no entry keeps its
      // starting maximum.
      lowestRoom[k] = std::min(lowestRoom[k], line.roomsReached);
    }
    // Capped at `most` because the arrays have no room for a beaten count above the highest
    // reached count.
    for (int k = 0; k < std::min(line.bossesBeaten, most); ++k) ++beaten[k];
  }
  for (int k = 0; k < most; ++k) {
    bosses[k].room = lowestRoom[k];
    bosses[k].reachedShare = static_cast<double>(reached[k]) / lines.size();
    bosses[k].beatenShare = static_cast<double>(beaten[k]) / lines.size();
  }
  return bosses;
}

// Needs maxRoom of at least 1 and at least one run. Runs ending in rooms 1, 3 and 3 give 1, 2/3
// and 2/3.
std::vector<double> Survival(const std::vector<RunLine>& lines, int maxRoom) {
  // Count the losses per room, then sum from the top: alive(r) = runs that reached r or more.
  std::vector<int> endedIn(maxRoom + 1, 0);
  // The clamp counts a run that ended below room 1 as ending in room 1, so every run is counted
  // and the first share is 1.
  for (const RunLine& line : lines) ++endedIn[std::clamp(line.roomsReached, 1, maxRoom)];
  std::vector<double> survival(maxRoom);
  int alive = 0;
  for (int room = maxRoom; room >= 1; --room) {
    alive += endedIn[room];
    survival[room - 1] = static_cast<double>(alive) / lines.size();
  }
  return survival;
}

// Takes its values by copy because it sorts them. The bars have equal width and start on a
// multiple of it; values from 3 with a 99th percentile of 47 give a rough width of 2.2, rounded to
// 5, and ten bars from 0 to 50.
std::vector<HistogramBin> Histogram(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const double lowest = values.front();
  // Below 100 values the 99th percentile is the largest value itself, so the regular bars then
  // reach the maximum.
  const double top = NearestRank(values, 99);
  // When the lowest value equals the percentile the spread is zero, which NiceStep cannot take; a
  // tenth of the value, or at least 1, stands in for it.
  const double span = top > lowest ? top - lowest : std::max(1.0, std::abs(top) * 0.1);
  const double width = NiceStep(span / 20.0);  // 8 to 20 bars
  const double start = std::floor(lowest / width) * width;
  const int count = static_cast<int>(std::floor((top - start) / width)) + 1;
  std::vector<HistogramBin> bins(count);
  for (int i = 0; i < count; ++i) {
    bins[i].from = start + i * width;
    bins[i].to = start + (i + 1) * width;
  }
  // Added only if some value lies at or past the last regular edge, so an open bar is not left
  // empty.
  if (values.back() >= bins.back().to) bins.push_back({bins.back().to, kInfinity, 0});
  for (const double value : values) {
    const int i = static_cast<int>(std::floor((value - start) / width));
    // In the example above a value of 80 computes index 16 and is clamped to 10, the open bar. The
    // clamp also catches an index that rounding puts just outside the range.
    ++bins[std::clamp(i, 0, static_cast<int>(bins.size()) - 1)].runs;
  }
  return bins;
}

// Declared separately to carry the attribute, which lets the compiler check the arguments against
// the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The measuring call uses up `args`, so the writing call needs its own copy, made before the
  // first is read.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(std::max(size, 0), '\0');
  // The extra one is the terminating zero, which lands on the string's own terminator. After a
  // failed measurement the text is empty and only that zero is written.
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

double Percent(double share) { return 100.0 * share; }

// Rooms 1, then every `step`-th, so the survival table stays about 20 lines long.
std::vector<int> SurvivalRooms(const Summary& summary) {
  // Assumes at least one survival entry, since room 1 is listed unconditionally. With 137 rooms
  // the step is 6.85 rounded to 10, giving 1, 10, 20 and so on up to 130.
  const int last = static_cast<int>(summary.survival.size());
  const int step = static_cast<int>(NiceStep(std::max(1.0, last / 20.0)));
  std::vector<int> rooms = {1};
  for (int room = step; room <= last; room += step) {
    // With a step of 1 the loop starts at room 1, which is already in the list.
    if (room > 1) rooms.push_back(room);
  }
  return rooms;
}

std::string UnlockText(const UnlockEstimate& unlock) {
  std::string text = Format(
      "Unlocking the collection: %d characters by cards (one per beaten boss) and %d tokens each\n"
      "  %d / (%.3f cards/min + %.2f tokens/min / %d)",
      unlock.model.characters, unlock.model.tokensPerCharacter, unlock.model.characters,
      unlock.cardsPerMinute, unlock.tokensPerMinute, unlock.model.tokensPerCharacter);
  if (std::isinf(unlock.minutes)) return text + " = never (the runs earn neither)\n";
  return text + Format(" = %.0f min = %.1f h of play\n", unlock.minutes, unlock.minutes / 60.0);
}

}  // namespace

Summary Summarize(const std::vector<RunLine>& lines, const UnlockModel& model) {
  Summary summary;
  summary.unlock.model = model;
  // Set before the early return so that an empty input also reads as never unlocking, not as zero
  // minutes.
  summary.unlock.minutes = kInfinity;
  summary.runs = static_cast<int>(lines.size());
  if (lines.empty()) return summary;

  summary.rooms = RoomsReached(lines);
  summary.bosses = Bosses(lines);
  // The lower bound of 1 gives the survival curve an entry even if no run got past room 0.
  summary.survival = Survival(lines, std::max(1, summary.rooms.max));
  std::vector<double> perRun;
  for (const RunLine& line : lines) {
    if (line.capped) ++summary.cappedRuns;
    const double minutes = line.secondsPlayed / 60.0;
    summary.minutesPlayed += minutes;
    summary.tokensEarned += line.tokensEarned;
    summary.cardsTurned += line.cardsTurned;
    // A run of zero length has no rate and is left out of the histogram, but it still counts in
    // the totals and in the number of runs.
    if (minutes > 0.0) perRun.push_back(line.tokensEarned / minutes);
    for (const auto& [kind, hits] : line.doorHits) summary.doorHits[kind] += hits;
    for (const auto& [room, losses] : line.wallLosses) summary.wallLosses[room] += losses;
  }
  summary.tokensPerMinuteByRun = Histogram(std::move(perRun));
  if (summary.minutesPlayed > 0.0) {
    summary.tokensPerMinute = summary.tokensEarned / summary.minutesPlayed;
    summary.unlock.tokensPerMinute = summary.tokensPerMinute;
    summary.unlock.cardsPerMinute = summary.cardsTurned / summary.minutesPlayed;
    const double perMinute =
        summary.unlock.cardsPerMinute + summary.unlock.tokensPerMinute / model.tokensPerCharacter;
    // Adds both ways of unlocking as characters per minute: 0.1 cards and 50 tokens a minute at
    // 500 tokens each make 0.2, so 47 characters take 235 minutes. If nothing is earned, the
    // infinity set at the top stays.
    if (perMinute > 0.0) summary.unlock.minutes = model.characters / perMinute;
  }
  return summary;
}

std::string Text(const Summary& summary) {
  // Must come first, because the survival table below reads an entry that a summary without runs
  // does not have.
  if (summary.runs == 0) return "No runs to summarize.\n";
  std::string text = Format("Runs: %d (%d stopped at the time cap), %.1f min played\n",
                            summary.runs, summary.cappedRuns, summary.minutesPlayed);
  const RoomPercentiles& r = summary.rooms;
  text += "\nRooms reached (nearest rank)   p10   p25   p50   p75   p90   p99   max   mean\n";
  text += Format("                             %5d %5d %5d %5d %5d %5d %5d %6.1f\n", r.p10, r.p25,
                 r.p50, r.p75, r.p90, r.p99, r.max, r.mean);

  if (!summary.bosses.empty()) {
    text += "\nBoss   room   reached   beaten   (share of all runs)\n";
    for (std::size_t k = 0; k < summary.bosses.size(); ++k) {
      const BossShare& boss = summary.bosses[k];
      text += Format("%4zu %6d %8.1f %% %6.1f %%\n", k + 1, boss.room, Percent(boss.reachedShare),
                     Percent(boss.beatenShare));
    }
  }

  text += "\nAlive on entering room\n";
  for (const int room : SurvivalRooms(summary)) {
    text += Format("  room %4d %7.1f %%\n", room, Percent(summary.survival[room - 1]));
  }

  text += Format("\nTokens per minute: %.2f overall (%lld tokens over %.1f min)\n",
                 summary.tokensPerMinute, static_cast<long long>(summary.tokensEarned),
                 summary.minutesPlayed);

  if (!summary.doorHits.empty()) {
    text += "\nDoor hits        contacts\n";
    for (const auto& [kind, hits] : summary.doorHits) {
      text += Format("  %-12s %10lld\n", kind.c_str(), static_cast<long long>(hits));
    }
  }

  if (!summary.wallLosses.empty()) {
    // The ten rooms with the most losses; the JSON has them all.
    std::vector<std::pair<int, std::int64_t>> rooms(summary.wallLosses.begin(),
                                                    summary.wallLosses.end());
    // The map delivers rooms in ascending order and the sort is stable, so rooms with equal losses
    // stay lowest first, also where the list is cut to ten.
    std::stable_sort(rooms.begin(), rooms.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (rooms.size() > 10) rooms.resize(10);
    text += "\nWall losses, most first   room   losses\n";
    for (const auto& [room, losses] : rooms) {
      text += Format("                          %5d %8lld\n", room, static_cast<long long>(losses));
    }
  }

  return text + "\n" + UnlockText(summary.unlock);
}

nlohmann::ordered_json ToJson(const Summary& summary) {
  using nlohmann::ordered_json;
  const RoomPercentiles& r = summary.rooms;
  ordered_json json;
  json["runs"] = summary.runs;
  json["cappedRuns"] = summary.cappedRuns;
  json["roomsReached"] = {{"method", "nearest rank"},
                          {"p10", r.p10},
                          {"p25", r.p25},
                          {"p50", r.p50},
                          {"p75", r.p75},
                          {"p90", r.p90},
                          {"p99", r.p99},
                          {"max", r.max},
                          {"mean", r.mean}};
  // Created as an explicit array so that a summary without bosses writes [] instead of null; the
  // bins below do the same.
  ordered_json bosses = ordered_json::array();
  for (std::size_t k = 0; k < summary.bosses.size(); ++k) {
    const BossShare& boss = summary.bosses[k];
    bosses.push_back({{"boss", k + 1},
                      {"room", boss.room},
                      {"reachedShare", boss.reachedShare},
                      {"beatenShare", boss.beatenShare}});
  }
  json["bosses"] = std::move(bosses);
  json["aliveShareByRoom"] = summary.survival;  // the first entry is room 1
  json["minutesPlayed"] = summary.minutesPlayed;
  json["tokensEarned"] = summary.tokensEarned;
  json["cardsTurned"] = summary.cardsTurned;
  ordered_json bins = ordered_json::array();
  for (const HistogramBin& bin : summary.tokensPerMinuteByRun) {
    // JSON has no infinity: an open last bar has "to": null.
    bins.push_back({{"from", bin.from},
                    {"to", std::isinf(bin.to) ? ordered_json(nullptr) : ordered_json(bin.to)},
                    {"runs", bin.runs}});
  }
  json["tokensPerMinute"] = {{"overall", summary.tokensPerMinute}, {"byRun", std::move(bins)}};
  json["doorHits"] = summary.doorHits;
  ordered_json walls = ordered_json::object();
  // The keys become strings because the library would turn a map with integer keys into an array
  // of pairs. Insertion keeps the map's numeric order, so room 2 comes before room 10.
  for (const auto& [room, losses] : summary.wallLosses) walls[std::to_string(room)] = losses;
  json["wallLosses"] = std::move(walls);
  const UnlockEstimate& unlock = summary.unlock;
  // Minutes and hours both become null in that case, as the open histogram bar does.
  const bool never = std::isinf(unlock.minutes);
  json["unlockEstimate"] = {
      {"model", "characters / (cards per minute + tokens per minute / tokens per character)"},
      {"characters", unlock.model.characters},
      {"tokensPerCharacter", unlock.model.tokensPerCharacter},
      {"cardsPerMinute", unlock.cardsPerMinute},
      {"tokensPerMinute", unlock.tokensPerMinute},
      {"minutes", never ? ordered_json(nullptr) : ordered_json(unlock.minutes)},
      {"hours", never ? ordered_json(nullptr) : ordered_json(unlock.minutes / 60.0)}};
  return json;
}

std::vector<RunLine> ReadLines(const std::vector<std::filesystem::path>& files) {
  struct Place {
    std::string file;
    int line = 0;
  };
  std::vector<RunLine> lines;
  std::map<std::pair<std::string, std::uint64_t>, Place> seen;  // a seed once per compared side
  for (const std::filesystem::path& path : files) {
    const std::string file = path.string();
    std::ifstream in(path);
    if (!in) throw RunLineError(file + ": cannot be read; check the path");
    std::string text;
    int number = 0;
    int blank = 0;  // the first of the blank lines just read; fine if nothing follows
    while (std::getline(in, text)) {
      ++number;
      // The carriage return counts as blank, so an empty line in a file with Windows line ends is
      // recognized too.
      if (text.find_first_not_of(" \t\r") == std::string::npos) {
        if (blank == 0) blank = number;
        continue;
      }
      const std::string where = file + ":" + std::to_string(number);
      // A blank line is only judged once a run follows it, and the error names the first blank
      // one, where the gap starts.
      if (blank != 0)
        throw RunLineError(file + ":" + std::to_string(blank) +
                           ": blank line between runs; remove it (only the end may be blank)");
      RunLine line;
      try {
        line = FromJson(nlohmann::json::parse(text));
      } catch (const nlohmann::json::parse_error& e) {
        throw RunLineError(where + ": not a JSON line: " + e.what());
      } catch (const RunLineError& e) {
        // FromJson's own message does not carry the place, so it is thrown again with file and
        // line in front.
        throw RunLineError(where + ": " + e.what());
      }
      // try_emplace leaves an existing entry alone, so on a duplicate `it` still holds the first
      // place for the message. The key includes the side, so two sides may share a seed; a repeat
      // within one file fails as well.
      const auto [it, fresh] = seen.try_emplace({line.side, line.seed}, Place{file, number});
      if (!fresh)
        throw RunLineError(where + ": seed " + std::to_string(line.seed) + " is also at " +
                           it->second.file + ":" + std::to_string(it->second.line) +
                           "; the shards overlap, give each its own seeds");
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace rotunda::sim
