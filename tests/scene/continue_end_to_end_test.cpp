// The game in one process, headless, with test advertisements and the bot: a run lost from the
// third room on is continued through a rewarded video and plays on in the same room, with the
// same tokens and the same character; the report counts what the ads did.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/screens/lose_screen.h"
#include "runtime/ui.h"
#include "scene/bot.h"
#include "scene/game.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

// What the player had when the continue offer came up.
struct AtOffer {
  int roomNum = 0;
  int tokens = 0;
  const Player* player = nullptr;
  const SceneObject* room = nullptr;
};

TEST(ContinueEndToEnd, ARunContinuedThroughAVideoPlaysOnInTheSameRoom) {
  TempFolder folder;
  EngineOptions options;
  options.dataDir = folder / "data";
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.builtFiles = std::filesystem::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
  options.seed = 7;
  options.quiet = true;
  options.environment = [](const std::string&) { return std::optional<std::string>(); };
  options.settingOverrides = {{"ads.appKey", "0a1b2c3d"}, {"ads.videoLength", "3"}};
  Engine engine(options);
  Game game(engine);
  Bot bot(game.objects(), 7);
  const MainMenu& menu = *game.objects().mainMenu;
  const SceneObject& loseScreen = *game.objects().loseScreen->gameObject();
  const SceneObject& offer = *game.objects().watchVideoButton->gameObject();

  std::optional<AtOffer> offered;
  int continued = 0, checked = 0;
  bool wasShowing = false;
  RunOptions run;
  run.headless = true;
  run.frames = 40000;
  run.beforeFrame = [&](std::int64_t frame, FrameInput& input) {
    const bool showing = loseScreen.activeSelf();
    if (showing && offer.activeInHierarchy() && !offered)
      offered = AtOffer{menu.roomNum, menu.tokens, menu.player, menu.roomMan->currentRoom};
    if (wasShowing && !showing && offered) {
      if (!menu.gameObject()->activeSelf()) {
        SCOPED_TRACE("continue at frame " + std::to_string(frame));
        ++continued;
        EXPECT_GE(offered->roomNum, 3);
        EXPECT_EQ(menu.roomNum, offered->roomNum);
        EXPECT_EQ(menu.tokens, offered->tokens);
        EXPECT_EQ(menu.player, offered->player);
        EXPECT_EQ(menu.roomMan->currentRoom, offered->room);
        EXPECT_TRUE(offered->room->activeSelf());
        EXPECT_FALSE(Player::isDead);
        ++checked;
      }
      offered.reset();
    }
    wasShowing = showing;
    bot.BeforeFrame(frame, input);
  };
  const RunResult result = engine.Run(run);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_GE(continued, 1);

  const auto report = game.Report(result);
  EXPECT_EQ(report["continues"].get<int>(), continued);
  EXPECT_EQ(report["rewardsPaid"]["GameLost"].get<int>(), continued);
  EXPECT_GE(report["rewardedShown"].get<int>(), continued);
}

}  // namespace
}  // namespace rotunda
