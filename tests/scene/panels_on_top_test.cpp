// The whole game's interface, pressed as a person presses it: an open panel covers every control
// beneath it, whatever the scene built first, and only its own controls act.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/collection/character_icon_pool.h"
#include "game/rewards/daily_reward.h"
#include "game/run/main_menu.h"
#include "runtime/ui.h"
#include "runtime/ui_layout.h"
#include "scene/game.h"
#include "support/game_stage.h"

namespace rotunda {
namespace {

TEST(PanelsOnTop, AnOpenPanelTakesEveryPressMeantForTheControlsBeneathIt) {
  GameStage stage;
  const GameObjects& g = stage.objects();
  MainMenu* menu = g.mainMenu;
  SceneObject* menuObject = menu->gameObject();
  SceneObject* backdrop = menu->panels[0];
  SceneObject* catalogueScreen = menuObject->FindChild("Catalogue Screen");
  ASSERT_NE(catalogueScreen, nullptr);

  struct Case {
    const char* name;
    std::function<void()> open;
    SceneObject* panel;     // what covers the rest
    SceneObject* ownClose;  // its own control that closes it
  };
  const auto show = [](std::vector<SceneObject*> objects) {
    return [objects] {
      for (SceneObject* o : objects) o->SetActive(true);
    };
  };
  SceneObject* details = catalogueScreen->FindChild("Character States Panel");
  const std::vector<Case> cases = {
      {"settings", show({backdrop, menu->panels[1]}), menu->panels[1],
       menu->panels[1]->FindChild("Close")},
      {"best score", show({backdrop, menu->panels[4]}), menu->panels[4],
       menu->panels[4]->FindChild("Close")},
      {"gift", show({backdrop, menu->panels[5]}), menu->panels[5],
       menu->panels[5]->FindChild("Gift Card/Close")},
      {"daily reward", show({g.rewards.daily->rewardPanel}), g.rewards.daily->rewardPanel,
       g.rewards.closeDailyPanel->gameObject()},
      {"shop", show({g.shell.shop}), g.shell.shop, g.shell.closeShop->gameObject()},
      {"tutorial", [&] { stage.Press(*menuObject->FindChild("Help Button")); }, g.shell.tutorial,
       g.shell.closeTutorial->gameObject()},
      {"catalogue", show({catalogueScreen}), catalogueScreen,
       catalogueScreen->FindChild("Close Button")},
      // Opened over the catalogue by its first entry; the controls built after it lie beneath.
      {"character details",
       [&] {
         catalogueScreen->SetActive(true);
         stage.Frames(2);
         stage.Press(*catalogueScreen->FindChild("Viewport/Grid")->GetChild(0));
       },
       details, details->FindChild("Close")},
      {"pause",
       [&] {
         stage.Press(*g.playButton->gameObject());
         stage.Frames(5);
         stage.Press(*menu->pauseButton);
       },
       menu->panels[2], menu->panels[2]->FindChild("Resume Button")},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.panel, nullptr);
    ASSERT_NE(c.ownClose, nullptr);
    c.open();
    stage.Frames(2);
    ASSERT_TRUE(c.panel->activeInHierarchy());
    // Every control that shows and is not the panel's own: nothing acts, the panel stays. (A
    // press where one of the panel's own controls lies is that control's.)
    std::vector<Rect> own;
    for (Button* button : stage.scene().FindObjectsOfType<Button>())
      if (Within(*button->gameObject(), *c.panel)) own.push_back(LayoutRect(*button->gameObject()));
    const auto onOwn = [&](const SceneObject& o) {
      for (const Rect& r : own)
        if (r.Contains(Middle(o))) return true;
      return false;
    };
    int beneath = 0;
    for (Button* button : stage.scene().FindObjectsOfType<Button>()) {
      SceneObject* o = button->gameObject();
      if (Within(*o, *c.panel) || !button->interactable || onOwn(*o)) continue;
      SCOPED_TRACE(o->name());
      ++beneath;
      EXPECT_FALSE(stage.Press(*o));
      EXPECT_TRUE(c.panel->activeInHierarchy());
    }
    for (Toggle* toggle : stage.scene().FindObjectsOfType<Toggle>()) {
      if (Within(*toggle->gameObject(), *c.panel) || onOwn(*toggle->gameObject())) continue;
      SCOPED_TRACE(toggle->gameObject()->name());
      EXPECT_FALSE(stage.Press(*toggle->gameObject()));
    }
    EXPECT_GT(beneath, 0);
    // Its own control still acts.
    EXPECT_TRUE(stage.Press(*c.ownClose));
    EXPECT_FALSE(c.panel->activeInHierarchy());
    catalogueScreen->SetActive(false);
    stage.Frames(2);
  }
}

TEST(PanelsOnTop, APanelOpenedLaterCoversOneOpenedEarlierWhateverTheirSceneOrder) {
  GameStage stage;
  const GameObjects& g = stage.objects();
  // The shop was built after the daily reward's panel; opened in the other order, the panel
  // opened last is on top and only its controls act.
  g.shell.shop->SetActive(true);
  g.rewards.daily->rewardPanel->SetActive(true);
  stage.Frames(1);
  EXPECT_FALSE(stage.Press(*g.shell.closeShop->gameObject()));
  EXPECT_TRUE(g.shell.shop->activeInHierarchy());
  EXPECT_TRUE(stage.Press(*g.rewards.closeDailyPanel->gameObject()));
  EXPECT_TRUE(stage.Press(*g.shell.closeShop->gameObject()));
  EXPECT_FALSE(g.shell.shop->activeInHierarchy());
}

}  // namespace
}  // namespace rotunda
