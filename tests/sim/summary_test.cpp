/*
 * Checks the arithmetic on finished runs without playing any. Small hand-made runs go through
 * Summarize, and the figures that come out are compared with values worked out by hand; a larger
 * set, drawn from a fixed random seed, serves where a realistic spread is needed. Run lines are
 * also written, parsed and merged from files, which must lead to the same summary as the runs in
 * memory. The tests on bad input look for the words that lead a user to the fault, such as the
 * file, line, seed or key. Each test builds its own runs, so none depends on another.
 */
#include "sim/summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sim/run_line.h"
#include "sim/survival_plot.h"
#include "support/temp_folder.h"

namespace rotunda::sim {
namespace {

using ::testing::HasSubstr;

// Fields that are not set here keep the defaults of RunLine. The boss counts are not checked
// against the rooms, so a caller has to pass numbers that fit together.
RunLine MakeRun(std::uint64_t seed, int rooms, int bossesReached = 0, int bossesBeaten = 0) {
  RunLine line;
  line.seed = seed;
  line.character = "0Common";
  line.roomsReached = rooms;
  line.bossesReached = bossesReached;
  line.bossesBeaten = bossesBeaten;
  return line;
}

// The seeds count up from 1 in the order given, so no two runs share a seed.
std::vector<RunLine> Rooms(const std::vector<int>& rooms) {
  std::vector<RunLine> lines;
  for (const int r : rooms) lines.push_back(MakeRun(lines.size() + 1, r));
  return lines;
}

// An existing file is replaced, which lets a test write the same name again for each of its cases.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::string Lines(const std::vector<RunLine>& lines) {
  std::string text;
  for (const RunLine& line : lines) text += ToLine(line) + "\n";
  return text;
}

// About what the bot does: bosses every ten rooms, most runs end early, a few go far.
std::vector<RunLine> PlausibleRuns(int count) {
  // The fixed seed makes the same count give the same runs each time.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<RunLine> lines;
  for (int i = 0; i < count; ++i) {
    RunLine line = MakeRun(1000 + i, 1);
    line.skill = unit(random);
    // The loop below ends the run when a draw is not above the chance of losing. That chance is
    // 0.45 in every tenth room and otherwise between 0.06 at skill 1 and 0.14 at skill 0.
    int room = 1;
    while (unit(random) > (room % 10 == 0 ? 0.45 : 0.06 + 0.08 * (1.0 - line.skill))) ++room;
    line.roomsReached = room;
    // A run lost in room 10 has reached its first boss but not beaten it: 10 / 10 is 1 and 9 / 10
    // is 0. One lost in room 11 has done both.
    line.bossesReached = room / 10;
    line.bossesBeaten = (room - 1) / 10;
    line.cardsTurned = line.bossesBeaten;
    // A run that ends in room 11 has passed 10 rooms and beaten one boss, which gives 100 + 40 =
    // 140 tokens.
    line.tokensEarned = 10 * (room - 1) + 40 * line.bossesBeaten;
    // One draw sets the pace of the whole run, from 12 to 32 seconds a room, so tokens per minute
    // vary between runs.
    line.secondsPlayed = room * (12.0 + 20.0 * unit(random));
    line.doorHits = {{"Fire", room}, {"Ice", room / 2}};
    line.wallLosses = {{room, 1}};
    lines.push_back(line);
  }
  return lines;
}

TEST(SummaryTest, RoomPercentilesTakeTheNearestRankAndNeverInterpolate) {
  struct Case {
    const char* name;
    std::vector<int> rooms;
    RoomPercentiles expected;  // p10, p25, p50, p75, p90, p99, max, mean
  };
  // The rank is the share times the number of runs, rounded up. Of ten runs, p25 is rank 2.5, so
  // the 3rd; of four runs, p75 is the 3rd, still 1, while p90 is rank 3.6, so the 4th, which is
  // 50. The shuffled case shows that the runs need not arrive sorted.
  const std::vector<Case> cases = {
      {"one run", {7}, {7, 7, 7, 7, 7, 7, 7, 7.0}},
      {"ten runs, shuffled", {10, 3, 5, 1, 8, 2, 9, 4, 7, 6}, {1, 3, 5, 8, 9, 10, 10, 5.5}},
      {"twenty runs",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
       {2, 5, 10, 15, 18, 20, 20, 10.5}},
      {"one long run among short ones", {1, 1, 1, 50}, {1, 1, 1, 1, 50, 50, 50, 13.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RoomPercentiles p = Summarize(Rooms(c.rooms)).rooms;
    const RoomPercentiles& e = c.expected;
    // Comparing the percentiles as one list makes a failure print all of them side by side.
    EXPECT_EQ((std::vector<int>{p.p10, p.p25, p.p50, p.p75, p.p90, p.p99, p.max}),
              (std::vector<int>{e.p10, e.p25, e.p50, e.p75, e.p90, e.p99, e.max}));
    EXPECT_DOUBLE_EQ(p.mean, e.mean);
  }
}

TEST(SummaryTest, BossSharesAndSurvivalCountTheRunsThatGotAtLeastThatFar) {
  // Bosses in rooms 3 and 5: one run lost before, one at each boss, one past both.
  const std::vector<RunLine> lines = {MakeRun(1, 2), MakeRun(2, 3, 1, 0), MakeRun(3, 4, 1, 1),
                                      MakeRun(4, 5, 2, 1), MakeRun(5, 6, 2, 2)};
  const Summary summary = Summarize(lines);
  // No line says where a boss stands. Rooms 3 and 5 are the lowest last rooms among the runs that
  // reached the first and the second boss.
  ASSERT_EQ(summary.bosses.size(), 2u);
  EXPECT_EQ(summary.bosses[0].room, 3);
  EXPECT_EQ(summary.bosses[1].room, 5);
  // Four of the five runs reached the first boss and three beat it; two reached the second and one
  // beat it. Each share is taken of all runs, not of those that reached the boss.
  EXPECT_DOUBLE_EQ(summary.bosses[0].reachedShare, 0.8);
  EXPECT_DOUBLE_EQ(summary.bosses[0].beatenShare, 0.6);
  EXPECT_DOUBLE_EQ(summary.bosses[1].reachedShare, 0.4);
  EXPECT_DOUBLE_EQ(summary.bosses[1].beatenShare, 0.2);
  // The entry at index i is the share of runs that reached room i + 1. The last rooms are 2 to 6,
  // so all runs reach rooms 1 and 2, and one run fewer reaches each room after that.
  EXPECT_EQ(summary.survival, (std::vector<double>{1.0, 1.0, 0.8, 0.6, 0.4, 0.2}));
}

TEST(SummaryTest, TotalsAndRatesAddUpOverAllRuns) {
  // The first run earns 30 tokens in 1 minute and the second 150 in 3, rates of 30 and 50. They
  // differ so that a mean of rates and a rate over totals give different answers.
  std::vector<RunLine> lines = {MakeRun(1, 4), MakeRun(2, 12, 1, 1), MakeRun(3, 1)};
  lines[0].tokensEarned = 30;
  lines[0].secondsPlayed = 60.0;
  lines[0].doorHits = {{"Fire", 2}, {"Ice", 1}};
  lines[0].wallLosses = {{4, 1}};
  lines[1].tokensEarned = 150;
  lines[1].cardsTurned = 1;
  lines[1].secondsPlayed = 180.0;
  lines[1].doorHits = {{"Fire", 5}, {"Boss", 3}};
  lines[1].wallLosses = {{4, 2}, {12, 1}};
  lines[1].capped = true;
  lines[2].secondsPlayed = 0.0;  // lost at once: no rate of its own

  const Summary summary = Summarize(lines);
  EXPECT_EQ(summary.runs, 3);
  EXPECT_EQ(summary.cappedRuns, 1);
  EXPECT_DOUBLE_EQ(summary.minutesPlayed, 4.0);
  EXPECT_DOUBLE_EQ(summary.tokensPerMinute, 45.0);  // 180 tokens over 4 minutes, not (30+50)/2
  EXPECT_EQ(summary.doorHits,
            (std::map<std::string, std::int64_t>{{"Boss", 3}, {"Fire", 7}, {"Ice", 1}}));
  EXPECT_EQ(summary.wallLosses, (std::map<int, std::int64_t>{{4, 3}, {12, 1}}));
  // The run without playing time has no rate, so it must be left out of the histogram and not
  // counted as 0: two runs remain of three.
  int rated = 0;
  for (const HistogramBin& bin : summary.tokensPerMinuteByRun) rated += bin.runs;
  EXPECT_EQ(rated, 2);

  // 47 / (0.25 cards/min + 45 tokens/min / 500) = 47 / 0.34 minutes.
  EXPECT_DOUBLE_EQ(summary.unlock.minutes, 47.0 / 0.34);
  // The given pair takes the place of 47 and 500 in the formula: 10 / (0.25 + 45 / 100) = 10 / 0.7
  // minutes.
  EXPECT_DOUBLE_EQ(Summarize(lines, {10, 100}).unlock.minutes, 10.0 / 0.7);
  EXPECT_TRUE(std::isinf(Summarize({MakeRun(1, 1)}).unlock.minutes)) << "no minutes, no estimate";
}

TEST(SummaryTest, TheHistogramHasRoundEdgesAndPutsTheTopOnePercentInAnOpenBar) {
  std::vector<RunLine> lines;
  // Every run lasts one minute, so its tokens are also its rate. The first three are overwritten
  // below, but the later rounds of the remainder still give the rates 10, 11 and 12.
  for (int i = 0; i < 200; ++i) {
    RunLine line = MakeRun(i + 1, 3);
    line.secondsPlayed = 60.0;
    line.tokensEarned = 10 + i % 41;  // 10..50 tokens per minute
    lines.push_back(line);
  }
  lines[0].tokensEarned = 900;
  lines[1].tokensEarned = 700;
  lines[2].tokensEarned = 600;  // the top 1 %: past the 99th percentile

  const std::vector<HistogramBin> bins = Summarize(lines).tokensPerMinuteByRun;
  ASSERT_GE(bins.size(), 5u);
  const double width = bins[0].to - bins[0].from;
  // Dividing by the power of ten below the width leaves its leading figure: a width of 20 gives 20
  // / 10 = 2. Only 1, 2 and 5 count as round.
  const double mantissa = width / std::pow(10.0, std::floor(std::log10(width)));
  EXPECT_TRUE(mantissa == 1.0 || mantissa == 2.0 || mantissa == 5.0) << width;
  // The first edge is a whole multiple of the width, so the edges after it are round as well.
  EXPECT_DOUBLE_EQ(std::fmod(bins[0].from, width), 0.0);
  EXPECT_LE(bins[0].from, 10.0);
  EXPECT_TRUE(std::isinf(bins.back().to));
  // The 99th percentile of 200 runs is rank 198. Only 700 and 900 lie above it, so the open bar
  // holds two runs.
  EXPECT_EQ(bins.back().runs, 2) << "600 is the 99th percentile, so it stays in a closed bar";
  int total = 0;
  for (const HistogramBin& bin : bins) total += bin.runs;
  // The bars together hold all the runs, so none falls between two edges or is counted twice.
  EXPECT_EQ(total, 200);
}

TEST(SummaryTest, TheTextGivesThePercentilesTheBossesAndTheUnlockModel) {
  const std::string text = Text(Summarize(PlausibleRuns(300)));
  EXPECT_THAT(text, HasSubstr("nearest rank"));
  EXPECT_THAT(text, HasSubstr("Boss   room   reached   beaten"));
  EXPECT_THAT(text, HasSubstr("47 / ("));
  EXPECT_THAT(text, HasSubstr(" h of play"));
  // With no runs there is nothing to divide by, so the text is this one sentence in place of a
  // table.
  EXPECT_EQ(Text(Summarize({})), "No runs to summarize.\n");
}

TEST(RunLineTest, ALineRoundTripsWithTheKeysInDeclarationOrder) {
  // The seed is the largest value of 64 bits without a sign. It would come back changed if it
  // passed through a signed or a floating-point number on the way.
  RunLine line = MakeRun(18446744073709551615u, 14, 1, 1);
  line.skill = 0.75;
  line.cardsTurned = 1;
  line.continues = 2;
  line.tokensEarned = -5;
  line.secondsPlayed = 312.5;
  line.doorHits = {{"Fire", 3}, {"Boss", 1}};
  line.wallLosses = {{2, 1}, {14, 2}};
  line.capped = true;

  const std::string text = ToLine(line);
  // A file holds one run on each line, so a newline inside the text would split a run in two.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  std::vector<std::string> keys;
  // The ordered variant keeps the keys as they are written. The plain json type sorts them by name
  // and would hide a change of order.
  const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"seed", "character", "skill", "roomsReached", "bossesReached",
                                      "bossesBeaten", "cardsTurned", "continues", "tokensEarned",
                                      "secondsPlayed", "doorHits", "wallLosses", "capped"}));
  // Rooms become text as JSON keys but keep the order of numbers: sorted as text, 14 would come
  // before 2.
  EXPECT_THAT(text, HasSubstr("\"wallLosses\":{\"2\":1,\"14\":2}"));
  EXPECT_EQ(ToJson(FromJson(nlohmann::json::parse(text))), ToJson(line));
}

TEST(RunLineTest, ABadLineNamesItsSeedAndTheKey) {
  // Every case starts from this valid line and spoils one key, so the error has one cause.
  const nlohmann::json good = nlohmann::json::parse(ToLine(MakeRun(42, 3)));
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> spoil;
    std::vector<std::string> said;
  };
  // A key inside a map is named with its path, as in doorHits.Fire. When the seed itself is
  // missing or invalid there is none to name, so the message starts with the words run line
  // instead. The count of 5000000000 is a valid JSON number but does not fit in 32 bits.
  const std::vector<Case> cases = {
      {"a missing key", [](auto& j) { j.erase("skill"); }, {"seed 42", "\"skill\"", "missing"}},
      {"a string for a count",
       [](auto& j) { j["roomsReached"] = "3"; },
       {"seed 42", "\"roomsReached\"", "whole number", "string"}},
      {"a count past 32 bits",
       [](auto& j) { j["tokensEarned"] = 5000000000; },
       {"seed 42", "\"tokensEarned\"", "32 bits"}},
      {"a room that is not a number",
       [](auto& j) {
         j["wallLosses"] = {{"x", 1}};
       },
       {"seed 42", "\"wallLosses\"", "\"x\"", "room number"}},
      {"a door count of the wrong type",
       [](auto& j) {
         j["doorHits"] = {{"Fire", true}};
       },
       {"seed 42", "\"doorHits.Fire\""}},
      {"a negative seed", [](auto& j) { j["seed"] = -1; }, {"run line: key \"seed\""}},
      {"no seed", [](auto& j) { j.erase("seed"); }, {"run line: key \"seed\" is missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy keeps the damage of one case out of the next.
    nlohmann::json spoiled = good;
    c.spoil(spoiled);
    try {
      FromJson(spoiled);
      ADD_FAILURE() << "no error";
    } catch (const RunLineError& e) {
      for (const std::string& part : c.said) EXPECT_THAT(e.what(), HasSubstr(part));
    }
  }
}

TEST(ReadLinesTest, TwoShardsMergeToTheSummaryOfAllTheirRuns) {
  const TempFolder folder;
  const std::vector<RunLine> runs = PlausibleRuns(60);
  // The shards have different sizes, 25 and 35 runs, so a mean of two summaries would not pass for
  // the summary of all runs.
  const std::vector<RunLine> first(runs.begin(), runs.begin() + 25);
  const std::vector<RunLine> second(runs.begin() + 25, runs.end());
  Write(folder / "a.jsonl", Lines(first));
  Write(folder / "b.jsonl", Lines(second) + "\n\n");  // blank lines at the end are fine

  const std::vector<RunLine> read = ReadLines({folder / "a.jsonl", folder / "b.jsonl"});
  EXPECT_EQ(read.size(), runs.size());
  EXPECT_EQ(ToJson(Summarize(read)), ToJson(Summarize(runs)));
}

TEST(ReadLinesTest, AnErrorNamesTheFileAndLineOrTheRepeatedSeed) {
  const TempFolder folder;
  const std::string good = Lines({MakeRun(1, 2), MakeRun(2, 3)});
  struct Case {
    const char* name;
    std::string second;  // the text of b.jsonl; a.jsonl holds seeds 1 and 2
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"not JSON", Lines({MakeRun(3, 1)}) + "{\"seed\": 4,\n", {"b.jsonl:2:", "not a JSON line"}},
      {"a bad key",
       Lines({MakeRun(3, 1)}) + "{\"seed\": 4}\n",
       {"b.jsonl:2:", "seed 4", "character"}},
      {"a seed in both shards",
       Lines({MakeRun(3, 1), MakeRun(2, 5)}),
       {"b.jsonl:2:", "seed 2", "a.jsonl:2", "overlap"}},
      {"a blank line between runs",
       Lines({MakeRun(3, 1)}) + "\n" + Lines({MakeRun(4, 1)}),
       {"b.jsonl:2:", "blank"}},
  };
  Write(folder / "a.jsonl", good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(folder / "b.jsonl", c.second);
    try {
      ReadLines({folder / "a.jsonl", folder / "b.jsonl"});
      ADD_FAILURE() << "no error";
    } catch (const RunLineError& e) {
      for (const std::string& part : c.said) EXPECT_THAT(e.what(), HasSubstr(part));
    }
  }
  // A file that cannot be opened is an error and not an empty shard, which would silently shrink
  // the summary.
  EXPECT_THROW(ReadLines({folder / "missing.jsonl"}), RunLineError);
}

// The PNG's size from its header: width and height are the big-endian words at bytes 16 and 20.
std::pair<int, int> PngSize(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The zeros make a missing or short file give a size of 0 by 0 and not a random one. The bytes
  // are unsigned so that a value above 127 does not turn negative when it is shifted.
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const auto word = [&](int at) {
    return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
  };
  return {word(16), word(20)};
}

TEST(SurvivalPlotTest, WritesAPngOrSaysWhyNot) {
  const TempFolder folder;
  std::string error;
  ASSERT_TRUE(WritePlot(Summarize(PlausibleRuns(2000)), folder / "plot.png", &error)) << error;
  EXPECT_EQ(PngSize(folder / "plot.png"), std::make_pair(kPlotWidth, kPlotHeight));

  // Without runs there is no curve to draw. The call must fail with a reason and leave no file
  // behind.
  EXPECT_FALSE(WritePlot(Summarize({}), folder / "empty.png", &error));
  EXPECT_THAT(error, HasSubstr("no runs"));
  EXPECT_FALSE(std::filesystem::exists(folder / "empty.png"));
  // The folder named no was never created, so the picture cannot be written there, and the error
  // has to name the file.
  EXPECT_FALSE(WritePlot(Summarize({MakeRun(1, 1)}), folder / "no" / "such.png", &error));
  EXPECT_THAT(error, HasSubstr("such.png"));
}

}  // namespace
}  // namespace rotunda::sim
