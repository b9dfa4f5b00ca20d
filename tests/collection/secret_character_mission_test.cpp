// The secret-character screen in the run scene with a catalogue and the winning screen: the draw
// over the Secret entries locked at build time, the unlock with its picture and badges, a draw the
// catalogue refuses, using the character, and the run frozen and resumed with the winning screen.
#include "game/collection/secret_character_mission.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/collection/character_icon.h"
#include "game/collection/character_icon_pool.h"
#include "game/screens/winning_screen.h"
#include "run/run_scene.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// The run scene (two roster characters per pool) with a catalogue of two entries per ordinary
// pool and `secrets` Secret entries, made before the menu; the secret screen on screens[2] with
// its picture and message, and a winning screen on screens[1].
struct SecretScene {
  RunScene s;
  CharacterIconPool* catalogue = nullptr;
  SceneObject* screenObject = s.screens[2];
  SecretCharacterMission* mission = screenObject->AddComponent<SecretCharacterMission>();
  Image* picture = s.scene.CreateObject("Picture", screenObject)->AddComponent<Image>();
  Text* message = s.scene.CreateObject("Message", screenObject)->AddComponent<Text>();
  WinningScreen* winning = s.screens[1]->AddComponent<WinningScreen>();

  explicit SecretScene(int secrets = 4) {
    mission->secretChacaterImage = picture;
    mission->messageText = message;
    BuildCatalogue(secrets);
    winning->resultText = s.scene.CreateObject("Result", s.screens[1])->AddComponent<Text>();
    winning->pickAnotherCardBtn = s.scene.CreateObject("PickAnother", s.screens[1]);
  }

  // Secret characters unlocked before this start, then load and start a run.
  void LoadAndPlay(const std::vector<int>& unlockedBefore = {}) {
    for (int n : unlockedBefore)
      s.preferences.SetInt("Secret character" + std::to_string(n) + "Secret", 1);
    s.Load();
    s.menu->StartGamePlay();
    s.Frame();
  }
  // Opens the screen with this draw (clamped into the drawn range by the scripted source).
  void Open(int draw) {
    s.random.ints = {draw};
    screenObject->SetActive(true);
  }
  // The screen's continue control: resume, then close.
  void Continue() {
    mission->ActivatePlayer();
    screenObject->SetActive(false);
  }
  bool Frozen() const { return !s.menu->player->enabled() && !s.roomMan->enabled(); }
  bool Playing() const { return s.menu->player->enabled() && s.roomMan->enabled(); }
  CharacterIcon* Entry(std::string_view charName) const {
    for (auto* icon : s.scene.FindObjectsOfType<CharacterIcon>(true))
      if (icon->charName == charName) return icon;
    return nullptr;
  }
  static bool BadgeOn(SceneObject* holder) { return holder->GetChild(0)->activeSelf(); }

 private:
  // Placed below the roster's object, so that it is made before the menu.
  void BuildCatalogue(int secrets) {
    Scene& scene = s.scene;
    SceneObject* object = scene.CreateObject("Catalogue", s.pool->gameObject());
    catalogue = object->AddComponent<CharacterIconPool>();
    scene.AddTemplate("Entry", [](Scene& sc, SceneObject& root) {
      root.AddComponent<Image>();
      root.AddComponent<Button>();
      root.AddComponent<CharacterIcon>();
      root.AddComponent<SecretCharacterMissions>();
      sc.CreateObject("New", &root)->SetActive(false);
    });
    SceneObject* grid = scene.CreateObject("Grid", object);
    for (const char* name : runtest::kPoolNames) {
      CharacterIconPool::Pool pool;
      pool.name = name;
      pool.size = pool.name == "Legendary" ? 0 : pool.name == "Secret" ? secrets : 2;
      pool.template_ = "Entry";
      pool.parent = grid;
      for (int i = 0; i < pool.size; ++i) {
        pool.lockedSprites.push_back("locked");
        pool.unlockedSprites.push_back(pool.name + "-" + std::to_string(i));
      }
      catalogue->pools.push_back(pool);
    }
    catalogue->missionNames.assign(static_cast<std::size_t>(secrets), "a mission");
    catalogue->characterAndBossIcon = s.menu->icons[1];
    s.menu->icons[1]->GetChild(0)->SetActive(false);
  }
};

// ---- Opening and the draw ----------------------------------------------------------------------

TEST(SecretCharacterMission, OpeningUnlocksTheDrawnSecretCharacterAndFreezesTheRun) {
  SecretScene t;
  t.LoadAndPlay();
  ASSERT_TRUE(t.Playing());
  t.Open(2);

  CharacterIcon* entry = t.Entry("2Secret");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flag, 1);
  EXPECT_EQ(t.s.preferences.GetInt("Secret character2Secret"), 1);
  EXPECT_EQ(t.picture->sprite, "Secret-2");
  EXPECT_TRUE(t.picture->enabled());
  EXPECT_EQ(t.message->text, "WOW!\nA new secret character is yours!");
  EXPECT_TRUE(SecretScene::BadgeOn(entry->gameObject()));
  EXPECT_TRUE(SecretScene::BadgeOn(t.s.menu->icons[1]));
  EXPECT_EQ(t.s.preferences.GetInt("2SecretNotification"), 1);
  EXPECT_EQ(t.mission->index, 2);
  EXPECT_FALSE(entry->isGiftedCharacter);
  EXPECT_EQ(t.s.canvas->planeDistance, 5.0f);
  EXPECT_TRUE(t.Frozen());
}

// The draw's range is the count of entries locked at build time, not which ones they are: with
// 0Secret and 1Secret unlocked before the start, only 0 and 1 can be drawn, both refused.
TEST(SecretCharacterMission, TheDrawSpansTheCountOfSecretEntriesLockedAtBuildTime) {
  struct Case {
    const char* name;
    std::vector<int> unlockedBefore;
    int highest;           // the draw at the top of the range
    const char* unlocked;  // by that draw; "" when the catalogue refuses it
  };
  const Case cases[] = {
      {"a first start: every Secret character", {}, 3, "3Secret"},
      {"3Secret unlocked before", {3}, 2, "2Secret"},
      {"0Secret and 1Secret unlocked before", {0, 1}, 1, ""},
      {"every one unlocked before", {0, 1, 2, 3}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecretScene t;
    for (int n : c.unlockedBefore)
      t.s.preferences.SetInt("Secret character" + std::to_string(n) + "Secret", 1);
    t.s.Load();

    t.s.random.ints = {99};
    EXPECT_EQ(t.mission->GetRandomNumber(), c.highest);
    t.s.random.ints = {99};
    CharacterIcon* entry = t.mission->UnlockSecretCharacter();
    EXPECT_EQ(entry ? entry->charName : "", c.unlocked);
  }
}

TEST(SecretCharacterMission, ALaterOpeningCanDrawACharacterUnlockedSinceStartUpAndShowsItAgain) {
  SecretScene t;
  t.LoadAndPlay();
  t.Open(1);
  t.Continue();
  t.picture->sprite = "";
  t.Open(1);

  EXPECT_EQ(t.picture->sprite, "Secret-1");
  EXPECT_EQ(t.mission->index, 1);
  EXPECT_EQ(t.catalogue->numOfUnloackedChars, 3) << "0Common at start-up, then 1Secret twice";
}

// Our own rule: a refused draw says why, hides the last picture and changes nothing else.
TEST(SecretCharacterMission, ARefusedDrawShowsAMessageAndChangesNothingElse) {
  struct Case {
    const char* name;
    std::vector<int> unlockedBefore;
    int draw;
    const char* message;
  };
  const Case cases[] = {
      {"the drawn character was unlocked before start-up",
       {1},
       1,
       "You already own this secret character.\nNothing new this time."},
      {"nothing was locked at build time",
       {0, 1, 2, 3},
       0,
       "Every secret character is already yours!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecretScene t;
    t.LoadAndPlay(c.unlockedBefore);
    t.mission->index = 3;
    t.picture->sprite = "Secret-3";
    const auto stored = t.s.preferences.values;
    Player* player = t.s.menu->player;

    t.Open(c.draw);

    EXPECT_EQ(t.message->text, c.message);
    EXPECT_FALSE(t.picture->enabled());
    EXPECT_EQ(t.mission->index, 3);
    EXPECT_EQ(t.s.preferences.values, stored);
    EXPECT_FALSE(SecretScene::BadgeOn(t.s.menu->icons[1]));
    EXPECT_TRUE(t.Frozen()) << "the screen still covers the run until its continue control";

    t.mission->UseSecretCharacter();
    EXPECT_EQ(t.s.menu->player, player) << "nothing was unlocked, so there is nothing to use";
    t.Continue();
    EXPECT_TRUE(t.Playing());
  }
}

TEST(SecretCharacterMission, TheGiftUnlocksWithoutTheScreenAndLeavesTheRunGoing) {
  SecretScene t;
  t.LoadAndPlay();
  t.s.random.ints = {0};

  CharacterIcon* gift = t.mission->UnlockSecretCharacter();

  ASSERT_NE(gift, nullptr);
  EXPECT_EQ(gift->charName, "0Secret");
  EXPECT_EQ(t.s.preferences.GetInt("0SecretNotification"), 1);
  EXPECT_FALSE(t.screenObject->activeSelf());
  EXPECT_TRUE(t.Playing());
}

// ---- Using the character -----------------------------------------------------------------------

TEST(SecretCharacterMission, UsingMakesTheUnlockedCharacterThePlayerAndContinueLetsItPlay) {
  SecretScene t;
  t.LoadAndPlay();
  Player* before = t.s.menu->player;
  t.Open(1);

  t.mission->UseSecretCharacter();

  Player* secret = t.s.menu->player;
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret->playerName, "1Secret");
  EXPECT_FALSE(before->gameObject()->activeSelf());
  EXPECT_EQ(t.s.preferences.GetString("PlayerName"), "1Secret");
  EXPECT_EQ(t.s.preferences.GetString("PoolName"), "Secret");
  EXPECT_FALSE(secret->enabled()) << "still frozen";
  t.Continue();
  EXPECT_TRUE(secret->enabled());
  EXPECT_TRUE(t.s.roomMan->enabled());
}

TEST(SecretCharacterMission, UsingACharacterTheRosterLacksKeepsThePlayerAndNamesTheFix) {
  SecretScene t;  // four Secret entries over a roster of two
  t.LoadAndPlay();
  Player* before = t.s.menu->player;
  t.Open(3);

  t.mission->UseSecretCharacter();

  EXPECT_EQ(t.s.menu->player, before);
  EXPECT_TRUE(before->gameObject()->activeSelf());
  EXPECT_TRUE(t.s.log.Contains("the roster has no character \"3Secret\""));
}

// ---- With the winning screen -------------------------------------------------------------------

TEST(SecretCharacterMission, TheRunResumesOnlyOnceNeitherScreenIsUp) {
  using Act = std::function<void(SecretScene&)>;
  const Act openSecret = [](SecretScene& t) { t.Open(0); };
  const Act closeSecret = [](SecretScene& t) { t.Continue(); };
  const Act openWinning = [](SecretScene& t) { t.s.screens[1]->SetActive(true); };
  const Act closeWinning = [](SecretScene& t) { t.winning->ContinuePlaying(); };
  struct Step {
    const Act* act;
    bool frozen;  // afterwards
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the secret screen alone", {{&openSecret, true}, {&closeSecret, false}}},
      {"the winning screen closing over it",
       {{&openSecret, true}, {&openWinning, true}, {&closeWinning, true}, {&closeSecret, false}}},
      {"it closing over the winning screen",
       {{&openWinning, true}, {&openSecret, true}, {&closeSecret, true}, {&closeWinning, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecretScene t;
    t.LoadAndPlay();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("after step " + std::to_string(i + 1));
      (*c.steps[i].act)(t);
      EXPECT_EQ(t.Frozen(), c.steps[i].frozen);
      EXPECT_EQ(t.Playing(), !c.steps[i].frozen);
    }
  }
}

}  // namespace
}  // namespace rotunda
