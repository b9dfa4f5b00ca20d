// Two sides over the same seeds: a side against itself differs nowhere; a real shift shows in the
// figures it moves with an interval clear of 0; unpaired sides are refused.
#include "sim/comparison.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace rotunda::sim {
namespace {

using ::testing::HasSubstr;

// Runs that end in a room drawn from a geometric law: each room is passed with `pass`.
std::vector<RunLine> Runs(int count, double pass, std::uint64_t luck) {
  std::mt19937_64 random(luck);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<RunLine> lines;
  for (int i = 0; i < count; ++i) {
    RunLine line;
    line.seed = 100 + i;
    int room = 1;
    while (unit(random) < pass && room < 40) ++room;
    line.roomsReached = room;
    line.bossesReached = room >= 6 ? 1 : 0;
    line.bossesBeaten = room >= 7 ? 1 : 0;
    line.tokensEarned = 40 * room;
    line.secondsPlayed = 20.0 * room;
    lines.push_back(line);
  }
  return lines;
}

ComparisonOptions Resamples(int count) {
  ComparisonOptions options;
  options.resamples = count;
  return options;
}

const FigureDifference& Figure(const Comparison& c, const std::string& name) {
  for (const FigureDifference& d : c.figures) {
    if (d.name == name) return d;
  }
  ADD_FAILURE() << "no figure " << name;
  return c.figures.front();
}

TEST(Comparison, ASideAgainstItselfDiffersInNoFigure) {
  const std::vector<RunLine> runs = Runs(300, 0.8, 1);
  const Comparison c = Compare(runs, runs, Resamples(200));
  ASSERT_FALSE(c.figures.empty());
  for (const FigureDifference& d : c.figures) {
    SCOPED_TRACE(d.name);
    EXPECT_FALSE(d.differs());
    EXPECT_EQ(d.low, 0.0);
    EXPECT_EQ(d.high, 0.0);
  }
  const std::string text = Text(c, "a.json", "a.json");
  EXPECT_THAT(text, HasSubstr("rooms reached p50"));
  EXPECT_THAT(text, HasSubstr("no difference"));
}

TEST(Comparison, AnEasierSideShowsInTheFiguresItMovesAndNotInTheOthers) {
  // The same luck for both sides: B passes each room more often, so its runs go further.
  const Comparison c = Compare(Runs(400, 0.70, 5), Runs(400, 0.85, 5), Resamples(400));
  const FigureDifference& mean = Figure(c, "rooms reached mean");
  EXPECT_TRUE(mean.differs());
  EXPECT_GT(mean.difference, 0.0);
  EXPECT_LE(mean.low, mean.difference);
  EXPECT_GE(mean.high, mean.difference);
  EXPECT_TRUE(Figure(c, "boss 1 beaten").differs());
  // Both sides earn 40 tokens in each 20 s of play, however far their runs go.
  EXPECT_FALSE(Figure(c, "runs stopped at the cap").differs());
  EXPECT_NEAR(Figure(c, "tokens per minute").difference, 0.0, 1e-9);
  EXPECT_EQ(ToJson(c, "a", "b")["figures"].size(), c.figures.size());
}

TEST(Comparison, SidesOfOtherSeedsOrCountsAreRefused) {
  const std::vector<RunLine> runs = Runs(10, 0.8, 1);
  std::vector<RunLine> fewer(runs.begin(), runs.end() - 1);
  std::vector<RunLine> shifted = runs;
  shifted[3].seed = 9999;
  EXPECT_THROW(Compare(runs, fewer), RunLineError);
  EXPECT_THROW(Compare(runs, shifted), RunLineError);
  EXPECT_THROW(Compare({}, {}), RunLineError);
}

}  // namespace
}  // namespace rotunda::sim
