// Games built one after the other in one process (a benchmark's sessions, a simulator's worker):
// each leaves the process's static instances and flags as it found them, so the next starts
// as fresh as the first.
#include "scene/game.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "game/ads/ads_initialization.h"
#include "game/ads/interstatial_ads.h"
#include "game/ads/rewarded_ad.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/boss_icon_pool.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/boss_pool.h"
#include "game/combat/player.h"
#include "game/combat/player_pool.h"
#include "game/rewards/time_manager.h"
#include "game/run/main_menu.h"
#include "game/shell/audio_manager.h"
#include "game/shell/iap_manager.h"
#include "scene/bot.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

// Every static the game's components hold, by name; an instance as "set" or "none".
std::map<std::string, std::string> Statics() {
  const auto instance = [](const void* p) { return std::string(p ? "set" : "none"); };
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  return {
      {"MainMenu::mainMenu", instance(MainMenu::mainMenu)},
      {"PlayerPool::playerPool", instance(PlayerPool::playerPool)},
      {"BossPool::bossPool", instance(BossPool::bossPool)},
      {"CharacterIconPool::charsIconPool", instance(CharacterIconPool::charsIconPool)},
      {"BossIconPool::bossIconPool", instance(BossIconPool::bossIconPool)},
      {"AudioManager::audioManager", instance(AudioManager::audioManager)},
      {"IAPManager::iAPManager", instance(IAPManager::iAPManager)},
      {"InterstatialAds::interstatialAds", instance(InterstatialAds::interstatialAds)},
      {"RewardedAd::rewardedAd", instance(RewardedAd::rewardedAd)},
      {"TimeManager::sharedInstance", instance(TimeManager::sharedInstance)},
      {"QuillonAnalytics::instance", instance(QuillonAnalytics::instance)},
      {"QuillonAnalytics::playerGUID", QuillonAnalytics::playerGUID},
      {"AdsInitialization::uniqueUserId", AdsInitialization::uniqueUserId},
      {"AdsInitialization::appKey", AdsInitialization::appKey},
      {"AdsInitialization::numOfGameOpen", std::to_string(AdsInitialization::numOfGameOpen)},
      {"RewardedAd::adPlace", std::to_string(static_cast<int>(RewardedAd::adPlace))},
      {"Player::isHitted", flag(Player::isHitted)},
      {"Player::isDead", flag(Player::isDead)},
      {"Player::isDestroyDoor", flag(Player::isDestroyDoor)},
      {"Player::isShooting", flag(Player::isShooting)},
  };
}

struct Played {
  nlohmann::ordered_json report;
  std::map<std::string, std::string> duringPlay;  // the statics at the last frame
};

// A game on a fresh data folder, played by the bot for `frames`, then taken down.
Played PlayAGame(std::int64_t frames) {
  TempFolder folder;
  EngineOptions options;
  options.dataDir = folder.path();
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.quiet = true;
  options.environment = [](const std::string&) { return std::optional<std::string>(); };
  // With a key the ads start, and so set the SDK's user and key.
  options.settingOverrides = {{"ads.appKey", "0123abcd"}};
  Engine engine(options);
  Played played;
  {
    Game game(engine, GameOptions{.devices = false});
    Bot bot(game.objects(), 7);
    RunOptions run;
    run.headless = true;
    run.frames = frames;
    run.beforeFrame = [&](std::int64_t f, FrameInput& input) {
      bot.BeforeFrame(f, input);
      if (f == frames) played.duringPlay = Statics();
    };
    played.report = game.Report(engine.Run(run));
  }
  return played;
}

TEST(GameTest, ASecondGameInTheProcessStartsAsFreshAsTheFirst) {
  const auto atStart = Statics();
  // Far enough for a run lost against the wall and a continue declined or taken.
  constexpr std::int64_t kFrames = 3600;

  const Played first = PlayAGame(kFrames);
  // The game set what it leaves behind, or this test would show nothing.
  for (const char* name : {"MainMenu::mainMenu", "QuillonAnalytics::instance",
                           "RewardedAd::rewardedAd", "TimeManager::sharedInstance"})
    EXPECT_EQ(first.duringPlay.at(name), "set") << name;
  for (const char* name : {"QuillonAnalytics::playerGUID", "AdsInitialization::uniqueUserId",
                           "AdsInitialization::appKey"})
    EXPECT_NE(first.duringPlay.at(name), "") << name;
  EXPECT_EQ(Statics(), atStart);

  const Played second = PlayAGame(kFrames);
  EXPECT_EQ(second.report, first.report);
  EXPECT_EQ(Statics(), atStart);
}

}  // namespace
}  // namespace rotunda
