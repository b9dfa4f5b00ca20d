// The daily event's button opens what the event gives: a run whose every room starts with the
// hit force doubled, until that run ends.
#include "scene/double_hits.h"

#include <gtest/gtest.h>

#include "game/combat/player.h"
#include "game/rewards/daily_event.h"
#include "game/run/main_menu.h"
#include "runtime/ui.h"
#include "support/game_stage.h"

namespace rotunda {
namespace {

TEST(DoubleHits, ARunStartedFromTheEventPanelHitsTwiceAsHardUntilItEnds) {
  GameStage stage;
  const GameObjects& g = stage.objects();
  MainMenu& menu = *g.mainMenu;
  g.rewards.event->enableButton("Event Started!");  // inside the window
  ASSERT_TRUE(stage.Press(*g.rewards.event->timerButton->gameObject()));
  ASSERT_TRUE(g.rewards.eventPanel->activeInHierarchy());

  ASSERT_TRUE(stage.Press(*g.rewards.eventPlay->gameObject()));
  stage.Frames(3);
  EXPECT_FALSE(menu.gameObject()->activeSelf()) << "the run started";
  EXPECT_EQ(menu.player->hitForce, 2);
  EXPECT_TRUE(menu.gameObject()->parent()->FindChild("Double Hits Badge")->activeSelf());
  menu.PassLevel();  // the next room starts doubled too
  stage.Frames(2);
  EXPECT_EQ(menu.player->hitForce, 2);

  menu.BackToMainMenu();
  stage.Frames(2);
  EXPECT_FALSE(g.doubleHits->armed());
  stage.Press(*g.playButton->gameObject());
  stage.Frames(3);
  EXPECT_EQ(menu.player->hitForce, 1) << "a run from the menu's own PLAY has no bonus";
}

}  // namespace
}  // namespace rotunda
