// The boss trophies: building the entries with their ids and saved pictures, the run controller's
// unlock of a boss beaten for the first time, the details panel and the index it reads from the
// entry's object name, and the scene faults that name their fix.
#include "game/collection/boss_icon_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/combat/boss.h"
#include "platform/log.h"
#include "run/run_scene.h"
#include "support/recorder.h"

namespace rotunda {
namespace {

using runtest::RunScene;
using runtest::RunSceneOptions;

constexpr std::array<const char*, 4> kTemplates{"CommonBossIcon", "RareBossIcon", "EpicBossIcon",
                                                "SecretBossIcon"};
constexpr std::array<const char*, 4> kRarities{"Common", "Rare", "Epic", "Secret"};

// "Epic Boss 3": the name of boss 3 of the epic pool, and its saved key.
std::string BossName(int pool, int i) {
  return std::string(kRarities[pool]) + " Boss " + std::to_string(i);
}

struct TrophyOptions {
  std::array<int, 4> sizes{3, 3, 4, 2};  // trophies per pool: common, rare, epic, secret
  // Bosses per pool for a run with boss rooms; all 0 builds no boss pool.
  std::array<int, 4> bossPoolSizes{0, 0, 0, 0};
  bool panelOn = true;  // the details panel at the entries' first frame
};

// The run scene with the trophy collection: four pools of entries under a grid, from templates
// whose 12 pictures per table read "<rarity>-on-<i>" and "<rarity>-off-<i>", and the details
// panel tagged "BossStatesPanel" (picture, then name line).
struct TrophyScene {
  RunScene s;
  BossIconPool* trophies = nullptr;
  SceneObject* grid = nullptr;
  SceneObject* panel = nullptr;
  Image* panelPicture = nullptr;
  Text* panelName = nullptr;

  explicit TrophyScene(TrophyOptions options = {})
      : s(RunSceneOptions{.bossPoolSizes = options.bossPoolSizes}) {
    Scene& scene = s.scene;
    trophies = scene.CreateObject("Boss Icon Pool")->AddComponent<BossIconPool>();
    grid = scene.CreateObject("Trophy Grid");
    for (int p = 0; p < 4; ++p) {
      const std::string rarity = kRarities[p];
      scene.AddTemplate(kTemplates[p], [rarity](Scene&, SceneObject& root) {
        root.AddComponent<Image>();
        root.AddComponent<Button>();
        auto* icon = root.AddComponent<BossIcon>();
        for (int i = 0; i < 12; ++i) {
          icon->unlockedSprites.push_back(rarity + "-on-" + std::to_string(i));
          icon->lockedSprites.push_back(rarity + "-off-" + std::to_string(i));
        }
      });
      BossIconPool::Pool pool;
      pool.size = options.sizes[p];
      pool.template_ = kTemplates[p];
      pool.parent = grid;
      for (int i = 0; i < pool.size; ++i) pool.bossesNames.push_back(BossName(p, i));
      trophies->pools.push_back(pool);
    }
    panel = scene.CreateObject("Boss States Panel");
    panel->SetTag("BossStatesPanel");
    panel->SetActive(options.panelOn);
    panelPicture = scene.CreateObject("Picture", panel)->AddComponent<Image>();
    panelName = scene.CreateObject("Name", panel)->AddComponent<Text>();
  }

  // Load, and the first frame, in which the entries find the details panel.
  void Start() {
    s.Load();
    s.Frame();
  }
  BossIcon& Entry(int pool, int i) const { return *trophies->pools[pool].list.at(i); }
  static std::string Picture(const BossIcon& icon) { return icon.GetComponent<Image>()->sprite; }
  static void Press(const BossIcon& icon) { icon.GetComponent<Button>()->onClick.Invoke(); }
  bool LoggedError(std::string_view text) const {
    for (std::size_t i = 0; i < s.log.lines.size(); ++i)
      if (s.log.levels[i] == LogLevel::Error && s.log.lines[i].find(text) != std::string::npos)
        return true;
    return false;
  }
};

// ---- Building ----------------------------------------------------------------------------------

TEST(BossIconPool, IdsAdvanceByTwelvePerPoolWhateverItsSize) {
  TrophyScene t({.sizes = {10, 3, 4, 2}});
  t.Start();

  ASSERT_EQ(BossIconPool::bossIconPool, t.trophies);
  const std::array<int, 4> sizes{10, 3, 4, 2};
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(kRarities[p]);
    ASSERT_EQ(t.trophies->pools[p].list.size(), static_cast<std::size_t>(sizes[p]));
    EXPECT_EQ(t.trophies->poolDictionary.at(p), t.trophies->pools[p].list);
    for (int i = 0; i < sizes[p]; ++i) {
      const BossIcon& icon = t.Entry(p, i);
      EXPECT_EQ(icon.id, 12 * p + i);
      EXPECT_EQ(icon.bossName, BossName(p, i));
      EXPECT_EQ(icon.gameObject()->parent(), t.grid);
      EXPECT_EQ(icon.gameObject()->name(), std::string(kTemplates[p]) + "(Clone)");
    }
  }
  EXPECT_EQ(t.Entry(1, 0).id, 12) << "the pool after one of size 10 starts at 12";
}

// The entry's picture follows a saved value other than 0; the details panel only exactly 1.
TEST(BossIconPool, TheSavedTrophyDecidesTheEntrysPictureAndTheDetailsPanels) {
  struct Case {
    const char* name;
    int saved;  // -1: no key
    const char* entryPicture;
    const char* panelPicture;
  };
  const Case cases[] = {
      {"never beaten", -1, "Rare-off-2", "Rare-off-2"},
      {"beaten before this start", 1, "Rare-on-2", "Rare-on-2"},
      {"a value other than 1", 2, "Rare-on-2", "Rare-off-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrophyScene t;
    if (c.saved >= 0) t.s.preferences.SetInt(BossName(1, 2), c.saved);
    t.Start();
    t.panel->SetActive(false);
    t.panelPicture->gameObject()->SetActive(false);
    const BossIcon& icon = t.Entry(1, 2);
    EXPECT_EQ(TrophyScene::Picture(icon), c.entryPicture);
    EXPECT_EQ(TrophyScene::Picture(t.Entry(1, 1)), "Rare-off-1");

    TrophyScene::Press(icon);
    EXPECT_TRUE(t.panel->activeSelf());
    EXPECT_TRUE(t.panelPicture->gameObject()->activeSelf());
    EXPECT_EQ(t.panelPicture->sprite, c.panelPicture);
    EXPECT_EQ(t.panelName->text, BossName(1, 2));
  }
}

TEST(BossIconPool, ShortNameListsAndPoolsOverTwelveMakeWhatTheyCanAndNameTheFix) {
  TrophyScene t({.sizes = {13, 3, 4, 2}});
  t.trophies->pools[1].bossesNames.resize(1);
  t.Start();

  EXPECT_EQ(t.trophies->pools[0].list.size(), 12u);
  EXPECT_EQ(t.trophies->pools[1].list.size(), 1u);
  EXPECT_EQ(t.Entry(2, 0).id, 24);
  EXPECT_TRUE(t.LoggedError("pool 0 (\"CommonBossIcon\") has size 13; a pool holds at most 12"));
  EXPECT_TRUE(t.LoggedError("bossesNames hold only 1 names; give it one name per boss"));
}

// ---- Unlocking ---------------------------------------------------------------------------------

TEST(BossIconPool, UnlockingSetsTheUnlockedPictureAndSavesTheBossName) {
  TrophyScene t;
  t.Start();
  BossIcon& icon = t.Entry(2, 3);
  icon.SetEnabled(false);

  EXPECT_EQ(t.trophies->SpawnBossIconFromPool(2, 3), &icon);
  EXPECT_TRUE(icon.enabled());
  EXPECT_EQ(TrophyScene::Picture(icon), "Epic-on-3");
  EXPECT_EQ(t.s.preferences.GetInt("Epic Boss 3"), 1);
  EXPECT_EQ(TrophyScene::Picture(t.Entry(2, 2)), "Epic-off-2");

  TrophyScene::Press(icon);
  EXPECT_EQ(t.panelPicture->sprite, "Epic-on-3") << "the panel reads the key on every press";
}

TEST(BossIconPool, AnUnlockOutsideThePoolsReturnsNoneAndNamesTheFix) {
  struct Case {
    int pool, id;
    const char* error;
  };
  const Case cases[] = {
      {4, 0, "no trophy pool 4 of 4"},
      {-1, 0, "no trophy pool -1 of 4"},
      {3, 2, "pool 3 has no trophy 2 (it holds 2)"},
      {0, -1, "pool 0 has no trophy -1"},
  };
  TrophyScene t;
  t.Start();
  const auto before = t.s.preferences.values;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(t.trophies->SpawnBossIconFromPool(c.pool, c.id), nullptr);
    EXPECT_TRUE(t.LoggedError(c.error));
  }
  EXPECT_EQ(t.s.preferences.values, before);
}

// The run controller unlocks the trophy before the boss's win opens the winning screen.
TEST(BossIconPool, BeatingBossTwentySevenUnlocksEpicTrophyThreeBeforeTheWinningScreenOpens) {
  TrophyScene t({.bossPoolSizes = {3, 3, 4, 2}});
  test::CallLog calls;
  auto* opening = t.s.screens[1]->AddComponent<test::Recorder>(&calls);
  int savedAtOpening = -1;
  opening->onEnable = [&] { savedAtOpening = t.s.preferences.GetInt("Epic Boss 3", -1); };
  t.Start();
  t.s.menu->StartGamePlay();
  Boss* boss = t.s.EnterBossRoom({97, 3, 2});  // the epic pool, its fourth boss
  ASSERT_NE(boss, nullptr);
  ASSERT_EQ(boss->id, 27);
  savedAtOpening = -1;

  t.s.menu->PassLevel();

  EXPECT_EQ(t.s.preferences.GetInt("Epic Boss 3"), 1);
  EXPECT_EQ(TrophyScene::Picture(t.Entry(2, 3)), "Epic-on-3");
  EXPECT_EQ(savedAtOpening, 1);
  EXPECT_TRUE(t.s.screens[1]->activeSelf());
}

// bossIDs lasts until the application ends: a second win of the same boss unlocks nothing.
TEST(BossIconPool, ABossBeatenAgainSinceStartUpDoesNotUnlockItsTrophyAgain) {
  TrophyScene t({.bossPoolSizes = {3, 3, 4, 2}});
  t.Start();
  t.s.menu->StartGamePlay();
  Boss* boss = t.s.EnterBossRoom({80, 1, 2});  // the rare pool's second boss: id 13
  ASSERT_NE(boss, nullptr);
  t.s.menu->PassLevel();
  ASSERT_EQ(t.s.preferences.GetInt("Rare Boss 1"), 1);
  t.s.preferences.DeleteKey("Rare Boss 1");

  t.s.roomMan->hasBoss = true;
  t.s.roomMan->boss = boss;
  t.s.menu->PassLevel();

  EXPECT_FALSE(t.s.preferences.HasKey("Rare Boss 1"));
  EXPECT_EQ(t.s.bossPool->bossIDs, std::vector<int>{13});
}

// ---- The details panel -------------------------------------------------------------------------

// The index comes from the entry's object name alone: each template takes off its pool's base,
// another name gives picture 0, and a template name on another pool's entry falls outside the
// tables, which is reported instead of read.
TEST(BossIconPool, TheDetailsPanelReadsTheIndexFromTheCloneName) {
  struct Case {
    int pool, i;
    const char* objectName;
    const char* picture;  // "" with the error below
    const char* error;
  };
  const Case cases[] = {
      {0, 2, "CommonBossIcon(Clone)", "Common-off-2", nullptr},
      {1, 2, "RareBossIcon(Clone)", "Rare-off-2", nullptr},
      {2, 3, "EpicBossIcon(Clone)", "Epic-off-3", nullptr},
      {3, 1, "SecretBossIcon(Clone)", "Secret-off-1", nullptr},
      {2, 3, "Trophy", "Epic-off-0", nullptr},
      {2, 3, "EpicBossIcon", "Epic-off-0", nullptr},
      {3, 1, "CommonBossIcon(Clone)", "", "lockedSprites has no element 37"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objectName);
    TrophyScene t;
    t.Start();
    BossIcon& icon = t.Entry(c.pool, c.i);
    icon.gameObject()->SetName(c.objectName);
    t.panelPicture->sprite = "before";

    TrophyScene::Press(icon);

    EXPECT_EQ(t.panelPicture->sprite, c.picture);
    if (c.error) {
      EXPECT_TRUE(t.LoggedError(c.error));
    }
  }
}

TEST(BossIconPool, APanelSwitchedOffAtTheEntriesFirstFrameIsNotFoundAndThePressNamesTheFix) {
  TrophyScene t({.panelOn = false});
  t.Start();
  t.panel->SetActive(true);  // too late: the entries looked for it in their first frame

  TrophyScene::Press(t.Entry(0, 0));

  EXPECT_EQ(t.Entry(0, 0).bossStatesPanel, nullptr);
  EXPECT_EQ(t.panelName->text, "");
  EXPECT_TRUE(t.LoggedError("keep the details panel on until the trophies have started"));
  EXPECT_TRUE(t.LoggedError("no details panel to open"));
}

}  // namespace
}  // namespace rotunda
