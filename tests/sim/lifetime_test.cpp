// A player's first days: the daily reward and the gift are claimed as their intervals come round
// on the simulated clock, every character unlocked is told by the way it came, the same seed
// plays the same days, and options that cannot run are refused.
#include "sim/lifetime.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sim/simulation.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace rotunda::sim {
namespace {

namespace fs = std::filesystem;

LifetimeOptions TwoShortDays() {
  LifetimeOptions options;
  options.days = 2;
  options.sessionsPerDay = 3;    // 08:00, 13:00, 20:00
  options.sessionMinutes = 2.0;  // time for a run or two between the menu's visits
  options.seed = 5;
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.builtFiles = fs::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
  return options;
}

int At(const std::map<std::string, int>& m, const std::string& key) {
  const auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

TEST(Lifetime, TwoDaysClaimTwoDailyRewardsAndTheGiftOnItsInterval) {
  const std::vector<DayLine> days = SimulateLifetime(TwoShortDays());
  ASSERT_EQ(days.size(), 2u);
  for (const DayLine& day : days) {
    SCOPED_TRACE("day " + std::to_string(day.day));
    EXPECT_EQ(day.sessions, 3);
    // Ready at the first launch, then 24 hours on: one claim a day, at the first session.
    EXPECT_EQ(At(day.claims, "daily"), 1);
    // A claim pays tokens or a character.
    EXPECT_EQ((At(day.tokens, "DailyReward") > 0 ? 1 : 0) + At(day.unlocked, "daily"), 1);
  }
  // The first launch starts the gift's six hours; from then on 20:00 and the next 08:00 find it
  // ready, 13:00 (five hours after 08:00) does not.
  EXPECT_EQ(At(days[1].claims, "gift"), 2);
  EXPECT_GE(At(days[0].tokens, "Room"), 1) << "the bot plays between the claims";
}

TEST(Lifetime, TheFreePathsAreTakenAndEachRewardedVideoIsToldByItsOffer) {
  const std::vector<DayLine> days = SimulateLifetime(TwoShortDays());
  ASSERT_EQ(days.size(), 2u);
  int bought = 0;
  for (const DayLine& day : days) {
    SCOPED_TRACE("day " + std::to_string(day.day));
    // The 20:00 session falls in the event's window (18:00 to 21:00): its runs start there.
    EXPECT_GE(At(day.claims, "event"), 1);
    // Every video watched to its end is paid for the offer it was watched for; only one that
    // a session's end cuts short goes unpaid.
    const int tokenVideos = At(day.ads, "rewarded.tokens");
    EXPECT_GE(tokenVideos, 1);
    EXPECT_EQ(At(day.tokens, "Video"), 50 * tokenVideos);
    const int paid = tokenVideos + At(day.ads, "rewarded.legendary") +
                     At(day.ads, "rewarded.cards") + At(day.ads, "rewarded.continue");
    EXPECT_LE(paid, At(day.ads, "rewarded"));
    EXPECT_LE(At(day.ads, "rewarded") - paid, day.sessions);
    bought += At(day.unlocked, "purchase");
  }
  EXPECT_GE(bought, 1) << "the tokens of two days buy a character";
}

TEST(Lifetime, TheCollectionGrowsByTheUnlocksOfEachWayAndTheSameSeedPlaysTheSameDays) {
  LifetimeOptions options = TwoShortDays();
  options.players = 2;
  options.threads = 2;
  const std::vector<DayLine> both = SimulateLifetime(options);
  ASSERT_EQ(both.size(), 4u);
  int owned = 1;  // the first character is there from the first start
  for (std::size_t i = 0; i < 2; ++i) {
    int unlocked = 0;
    for (const auto& [way, count] : both[i].unlocked) unlocked += count;
    EXPECT_EQ(both[i].collection, owned + unlocked) << "day " << both[i].day;
    owned = both[i].collection;
  }
  // The second player alone, in its shard, plays the same days.
  options.shard = 2;
  options.shards = 2;
  options.threads = 1;
  const std::vector<DayLine> second = SimulateLifetime(options);
  ASSERT_EQ(second.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(ToJson(second[i]).dump(), ToJson(both[2 + i]).dump()) << "day " << i + 1;
}

test::CommandResult Simulate(const std::string& args) {
  return test::RunCommand(std::string(ROTUNDA_BIN_DIR) + "/rotunda simulate " + args +
                          " 2>/dev/null");
}

TEST(Lifetime, TheCommandDrawsItsPlotAndItsShardsMergeToTheWholeTable) {
  TempFolder folder;
  const std::string play = "--lifetime 2 --session-minutes 1 --runs 2 --seed 3 --quiet";
  const fs::path plot = folder.path() / "days.png";
  const test::CommandResult whole = Simulate(play + " --plot " + plot.string());
  ASSERT_EQ(whole.status, 0) << whole.output;
  EXPECT_NE(whole.output.find("2 players"), std::string::npos) << whole.output;
  std::ifstream picture(plot, std::ios::binary);
  std::string magic(4, '\0');
  picture.read(magic.data(), 4);
  EXPECT_EQ(magic.substr(1, 3), "PNG");
  const fs::path one = folder.path() / "1.jsonl", two = folder.path() / "2.jsonl";
  ASSERT_EQ(Simulate(play + " --shard 1/2 --out " + one.string()).status, 0);
  ASSERT_EQ(Simulate(play + " --shard 2/2 --out " + two.string()).status, 0);
  const test::CommandResult merged = Simulate("--merge " + one.string() + " " + two.string());
  ASSERT_EQ(merged.status, 0) << merged.output;
  EXPECT_EQ(merged.output, whole.output);
}

TEST(Lifetime, ABadOptionIsStatusTwoNamingIt) {
  struct Case {
    const char* args;
    const char* named;
  };
  const Case cases[] = {
      {"--lifetime 0", "--lifetime"},
      {"--lifetime 2 --sessions-per-day 9", "--sessions-per-day"},
      {"--lifetime 2 --session-minutes 0", "--session-minutes"},
      {"--lifetime 2 --videos-per-visit -1", "--videos-per-visit"},
      {"--sessions-per-day 2", "--lifetime"},
      {"--lifetime 2 --compare a.json b.json", "--compare"},
  };
  for (const Case& c : cases) {
    const test::CommandResult result =
        test::RunCommand(std::string(ROTUNDA_BIN_DIR) + "/rotunda simulate " + c.args + " 2>&1");
    EXPECT_EQ(result.status, 2) << c.args << "\n" << result.output;
    EXPECT_NE(result.output.find(c.named), std::string::npos) << c.args << "\n" << result.output;
  }
}

}  // namespace
}  // namespace rotunda::sim
