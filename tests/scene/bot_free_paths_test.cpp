// The bot's free paths as a collecting player takes them on a menu visit: random characters
// bought while it holds 500 tokens, and a video watched for tokens; a fair bot takes neither.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/engine.h"
#include "game/ads/rewarded_ad.h"
#include "game/run/main_menu.h"
#include "game/state/saved_state.h"
#include "platform/run_events.h"
#include "scene/bot.h"
#include "scene/game.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

// What the menu visit before the first run did, told by the run events up to its start.
class FirstVisit final : public RunEvents {
 public:
  void Tell(const RunEvent& event) override {
    if (started) return;
    if (event.kind == RunEventKind::RunStarted) started = true;
    if (event.kind == RunEventKind::TokensSpent) ++purchases;
    if (event.kind == RunEventKind::TokensEarned && event.source == TokenSource::Video)
      videoTokens += event.amount;
  }
  bool started = false;
  int purchases = 0;
  int videoTokens = 0;
};

struct Visit {
  int tokens = 0;  // at the first run's start
  int purchases = 0;
  int videoTokens = 0;
  int tokenVideosPaid = 0;
};

Visit FirstMenuVisit(BotOptions play, int startTokens) {
  TempFolder folder;
  EngineOptions options;
  options.dataDir = folder.path();
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.builtFiles = std::filesystem::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
  options.quiet = true;
  options.environment = [](const std::string&) { return std::optional<std::string>(); };
  options.settingOverrides = {{"ads.appKey", "0123abcd"}};  // the ads start, videos load
  Engine engine(options);
  engine.scene().services().preferences->SetInt(saved::kCurrentTokens.name, startTokens);
  Game game(engine, GameOptions{.devices = false});
  FirstVisit probe;
  game.runEvents().Listen(&probe);
  // Only the paths under test: no shop, no rating, no timed rewards.
  play.shopChance = 0.0;
  play.rateChance = 0.0;
  play.claimTimedRewards = false;
  Bot bot(game.objects(), 3, play);
  RunOptions run;
  run.headless = true;
  run.frames = 60 * 60;
  run.beforeFrame = [&bot](std::int64_t f, FrameInput& input) { bot.BeforeFrame(f, input); };
  engine.Start(run);
  Visit visit;
  while (!probe.started && engine.Frame()) visit.tokens = game.objects().mainMenu->tokens;
  EXPECT_TRUE(probe.started) << "the bot left the menu for a run";
  visit.purchases = probe.purchases;
  visit.videoTokens = probe.videoTokens;
  visit.tokenVideosPaid = RewardedAd::rewardedAd->rewardsPaid[0];
  return visit;
}

TEST(BotFreePaths, ACollectorBuysWhileItHoldsThePriceAndWatchesAVideoAFairPlayerTakesNeither) {
  struct Case {
    const char* who;
    int videos;
    bool buy;
    Visit expected;
  };
  const Case cases[] = {
      // 1200: two characters, 200 left, then a video's 50.
      {"collector", 1, true, {250, 2, 50, 1}},
      {"fair player", 0, false, {1200, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    BotOptions play;
    play.freeVideosPerVisit = c.videos;
    play.buyCharacters = c.buy;
    const Visit visit = FirstMenuVisit(play, 1200);
    EXPECT_EQ(visit.tokens, c.expected.tokens);
    EXPECT_EQ(visit.purchases, c.expected.purchases);
    EXPECT_EQ(visit.videoTokens, c.expected.videoTokens);
    EXPECT_EQ(visit.tokenVideosPaid, c.expected.tokenVideosPaid);
  }
}

}  // namespace
}  // namespace rotunda
