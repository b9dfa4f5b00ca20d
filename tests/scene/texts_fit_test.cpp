// Every text label of every screen, given the longest text the game can put in it, fits its box
// at a size a player can read, and the banner's strip stays free of controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/text_cache.h"
#include "game/collection/character_icon_pool.h"
#include "game/collection/legendary_character.h"
#include "game/rewards/daily_event.h"
#include "game/rewards/daily_reward.h"
#include "game/rewards/gift_gaining.h"
#include "game/run/main_menu.h"
#include "game/screens/lose_screen.h"
#include "game/screens/winning_screen.h"
#include "runtime/ui.h"
#include "runtime/ui_layout.h"
#include "support/game_stage.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

constexpr const char* kMostTokens = "2147483647";  // the balance saturates at the int's top

// The texts the game writes into a label, beyond the one it was built with.
std::map<const Text*, std::vector<std::string>> LongestTexts(const GameObjects& g) {
  std::map<const Text*, std::vector<std::string>> texts;
  const auto add = [&](const Text* label, std::vector<std::string> values) {
    ASSERT_NE(label, nullptr);
    auto& list = texts[label];
    list.insert(list.end(), values.begin(), values.end());
  };
  const DailyEvent& event = *g.rewards.event;
  add(event.timeLabel,
      {DailyEvent::kCheckingLabel, std::string(DailyEvent::kSoonLabel) + "23:59:59",
       std::string(DailyEvent::kStartedLabel) + "23:59:59", DailyEvent::kOverLabel});
  const DailyReward& daily = *g.rewards.daily;
  add(daily.timeLabel, {DailyReward::kClaimLabel, DailyReward::kNotReadyLabel,
                        DailyReward::kCheckingLabel, "23:59:59"});
  add(daily.rewardText,
      {"You earned 2147483647 tokens!!!!", "A random character has been unlocked!"});
  add(g.rewards.gift->btnText, {GiftGaining::kGiftLabel, "23 : 59 : 59"});
  add(g.rewards.gift->wowText, {"WOW!\n1 Secret Character Is Unloacked", "WOW!\nYou Earn 150$"});
  add(g.winningScreen->resultText,
      {"Amazing!\nCommon Character Unlocked.", "Amazing!\nRare Character Unlocked.",
       "Amazing!\nEpic Character Unlocked."});
  add(g.loseScreen->loseText, {"You Lose! :(", "Room 2147483647"});
  add(g.mainMenu->reward, {kMostTokens});
  add(g.mainMenu->stage->gameObject()->GetChild(0)->GetComponent<Text>(), {"2147483647"});
  add(g.mainMenu->panels[4]->GetChild(0)->GetComponent<Text>(), {kMostTokens});
  const CharacterIconPool& catalogue = *g.catalogue;
  add(catalogue.charName, {"Name: 19Secret", "Name: 15Common"});
  add(catalogue.charSpeed, {"Rotation Speed: 2147483647"});
  add(catalogue.charShootingSpeed, {"Shooting Speed: 2147483647"});
  add(catalogue.mission->GetComponent<Text>(), catalogue.missionNames);
  return texts;
}

TEST(TextsFit, EveryLabelFitsItsBoxWithItsLongestTextAtAReadableSize) {
  GameStage stage;
  const GameObjects& g = stage.objects();
  RecordingLog log;
  TextCache fonts(nullptr, log);
  ASSERT_GT(fonts.Measure("M", 20, false).width, 0) << "no font: install fonts-dejavu-core";

  auto texts = LongestTexts(g);
  for (Text* label : stage.scene().FindObjectsOfType<Text>(true))
    if (!label->text.empty()) texts[label].push_back(label->text);
  // Legendary entries and panels read their numbers from the scene data.
  for (LegendaryCharacterIcon* icon : stage.scene().FindObjectsOfType<LegendaryCharacterIcon>(true))
    texts[icon->displayText].push_back(std::to_string(icon->maxVideosNum) + " Videos");

  int checked = 0;
  for (auto& [label, values] : texts) {
    SceneObject* o = label->gameObject();
    SCOPED_TRACE(o->parent() ? o->parent()->name() + "/" + o->name() : o->name());
    // Laid out as it shows: its screen and the panels above it switched on.
    std::vector<SceneObject*> switched;
    for (SceneObject* up = o; up; up = up->parent())
      if (!up->activeSelf()) {
        up->SetActive(true);
        switched.push_back(up);
      }
    const Rect box = LayoutRect(*o);
    const Vec2 scale = LayoutScale(*o);
    for (const std::string& value : values) {
      SCOPED_TRACE(value);
      const int asked = static_cast<int>(label->fontSize);
      const FittedText fit =
          fonts.Fit(value, asked, label->bold, box.width / scale.x, box.height / scale.y);
      EXPECT_LE(fit.size.width, box.width / scale.x);
      EXPECT_LE(fit.size.height, box.height / scale.y);
      // Shrunk to fit, but no further than a player reads at a glance. The balance beside the
      // stage bar has no more room than a ten-figure balance needs at 60 %.
      const int least = label == g.mainMenu->reward ? asked * 6 / 10 : asked * 3 / 4;
      EXPECT_GE(fit.pixelSize, std::max(14, least)) << "box " << box.width << " x " << box.height;
      ++checked;
    }
    for (auto it = switched.rbegin(); it != switched.rend(); ++it) (*it)->SetActive(false);
  }
  EXPECT_GT(checked, 100);
}

TEST(TextsFit, NoControlLiesInTheBannersStripOnAnyScreen) {
  GameStage stage;
  const GameObjects& g = stage.objects();
  SceneObject* menu = g.mainMenu->gameObject();
  SceneObject* catalogue = menu->FindChild("Catalogue Screen");
  const std::vector<std::vector<SceneObject*>> screens = {
      {},
      {catalogue},
      {catalogue, catalogue->FindChild("Legendary Screen")},
      {catalogue, catalogue->FindChild("Trophies Screen")},
      {g.shell.shop},
      {g.mainMenu->screens[0]},
      {g.mainMenu->screens[1]},
      {g.mainMenu->screens[2]},
  };
  constexpr float kBannerHeight = 100.0f;  // the test banner along the bottom
  for (const auto& screen : screens) {
    for (SceneObject* o : screen) o->SetActive(true);
    stage.Frames(2);
    for (Button* button : stage.scene().FindObjectsOfType<Button>()) {
      SceneObject* o = button->gameObject();
      std::string path = o->name();
      for (SceneObject* up = o->parent(); up; up = up->parent()) path = up->name() + "/" + path;
      if (path.rfind("Test Ads", 0) == 0) continue;  // the advertisement's own
      SCOPED_TRACE(path);
      EXPECT_GE(LayoutRect(*o).y, kBannerHeight);
    }
    for (auto it = screen.rbegin(); it != screen.rend(); ++it) (*it)->SetActive(false);
    stage.Frames(2);
  }
}

}  // namespace
}  // namespace rotunda
