// The character catalogue: building the entries from the store, the run controller's start-up
// unlock, unlocking, the details and use panels, the secret boss, the 500-token purchase panel.
#include "game/collection/character_icon_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/collection/character_icon.h"
#include "game/combat/boss_pool.h"
#include "run/run_scene.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// The positions match runtest::kPoolNames, because BuildPools reads the name and the size with the
// same index. The last size also sets how many mission names are made. The legendary pool is empty
// by default, so tests can check how an empty pool behaves.
struct CatalogueOptions {
  std::array<int, 5> sizes{0, 3, 3, 3,
                           3};  // entries per pool: Legendary, Common, Rare, Epic, Secret
};

// The run scene with a catalogue created between the roster and the menu, its screen (details
// panel, use panel, purchase panel) and a boss pool for the secret-boss flag.
struct CatalogueScene {
  // Holds the scene. The pointers below are borrowed from objects in it, so they must not be used
  // after this struct is gone.
  RunScene run;
  CharacterIconPool* catalogue = nullptr;
  BossPool* bosses = nullptr;
  SceneObject* grid = nullptr;
  SceneObject* details = nullptr;
  SceneObject* legendaryDetails = nullptr;
  SceneObject* states = nullptr;
  SceneObject* mission = nullptr;
  Text* missionText = nullptr;
  Text* nameLine = nullptr;
  Text* speedLine = nullptr;
  Text* shootingLine = nullptr;
  Image* picture = nullptr;
  SceneObject* usePanel = nullptr;
  Image* useImage = nullptr;
  Button* useButton = nullptr;
  CharacterBossPanel* buyPanel = nullptr;
  Button* buyButton = nullptr;

  // Builds the objects but does not load them. A test can therefore still change preferences,
  // remote values or pool contents between construction and Load, which is when the catalogue
  // reads them.
  explicit CatalogueScene(CatalogueOptions options = {}) {
    Scene& scene = run.scene;
    // A child of the roster's object: created after the roster and before the menu.
    catalogue = scene.CreateObject("Character Icon Pool", run.pool->gameObject())
                    ->AddComponent<CharacterIconPool>();
    bosses = scene.CreateObject("BossPool")->AddComponent<BossPool>();
    grid = scene.CreateObject("Grid");
    BuildPools(options);
    BuildPanels();
    // The second menu icon is the characters button. Its first child is the "new" mark that
    // MenuBadge returns.
    catalogue->characterAndBossIcon = run.menu->icons[1];
    MenuBadge().SetActive(false);  // as the scene makes it; only a saved "new" mark shows it
  }
  // A copy would keep pointers into the first object's scene, so copying is ruled out.
  CatalogueScene(const CatalogueScene&) = delete;
  CatalogueScene& operator=(const CatalogueScene&) = delete;

  void Load() { run.Load(); }
  // Returns the catalogue's own pool, not a copy, so a test can shorten its lists before Load. An
  // unknown name throws, so a misspelt name stops the test instead of passing a check on nothing.
  CharacterIconPool::Pool& PoolNamed(std::string_view name) const {
    for (CharacterIconPool::Pool& pool : catalogue->pools)
      if (pool.name == name) return pool;
    throw std::logic_error("no pool " + std::string(name));
  }
  // The entry so named, whether locked or not.
  CharacterIcon* Entry(std::string_view charName) const {
    // Searches under the grid and not in the pools' lists, because an entry that was already
    // unlocked at build time is missing from those lists.
    for (CharacterIcon* icon : grid->GetComponentsInChildren<CharacterIcon>(true))
      if (icon->charName == charName) return icon;
    return nullptr;
  }
  static Image& ImageOf(const CharacterIcon* icon) { return *icon->GetComponent<Image>(); }
  // Relies on the "New" object being the first child that the template in BuildPools creates.
  static SceneObject& BadgeOf(const CharacterIcon* icon) {
    return *icon->gameObject()->GetChild(0);
  }
  // Runs the click actions directly, in the order they were added, without any pointer input.
  static void Press(CharacterIcon* icon) { icon->GetComponent<Button>()->onClick.Invoke(); }
  SceneObject& MenuBadge() const { return *run.menu->icons[1]->GetChild(0); }
  bool InList(std::string_view pool, const CharacterIcon* icon) const {
    const auto& list = PoolNamed(pool).list;
    return std::find(list.begin(), list.end(), icon) != list.end();
  }

 private:
  // Registers one template and one pool per name, in the order of kPoolNames. Grid, pictures and
  // mission names must all be in place before Load, when the entries are made.
  void BuildPools(const CatalogueOptions& options) {
    for (int k = 0; k < 5; ++k) {
      const std::string name = runtest::kPoolNames[k];
      const bool secret = name == "Secret";
      // The flag is captured by value because the template function can run after this loop's
      // locals are gone.
      run.scene.AddTemplate(name + "Icon", [secret](Scene& s, SceneObject& root) {
        root.AddComponent<Image>();
        root.AddComponent<Button>();
        root.AddComponent<CharacterIcon>();
        if (secret) root.AddComponent<SecretCharacterMissions>();
        s.CreateObject("New", &root);
      });
      CharacterIconPool::Pool pool;
      pool.name = name;
      pool.size = options.sizes[k];
      pool.template_ = name + "Icon";
      pool.parent = grid;
      // The locked picture is the same for a whole pool, while the unlocked one carries the index.
      // With size 3, Common gets "Common-locked" three times and "Common-0" to "Common-2", so a
      // check on an unlocked picture also proves which entry it belongs to.
      for (int i = 0; i < pool.size; ++i) {
        pool.lockedSprites.push_back(name + "-locked");
        pool.unlockedSprites.push_back(name + "-" + std::to_string(i));
      }
      // The catalogue stores a copy. Later changes have to go through PoolNamed, not through this
      // local.
      catalogue->pools.push_back(pool);
    }
    // One mission per secret entry: the default size 3 gives "Mission 0" to "Mission 2", matched
    // to entries by index.
    for (int i = 0; i < options.sizes[4]; ++i)
      catalogue->missionNames.push_back("Mission " + std::to_string(i));
  }

  // Builds the screen's panels and then hands them to the catalogue. Details, use and purchase
  // panels start switched off, so a test that finds one on knows that something opened it.
  void BuildPanels() {
    Scene& scene = run.scene;
    SceneObject* screen = scene.CreateObject("Catalogue Screen");
    details = scene.CreateObject("Character States Panel", screen);
    details->SetActive(false);
    picture = scene.CreateObject("Picture", details)->AddComponent<Image>();
    // The three text lines sit under one object, with the mission as its sibling, so a press can
    // show one group and hide the other.
    states = scene.CreateObject("States", details);
    nameLine = scene.CreateObject("Name", states)->AddComponent<Text>();
    speedLine = scene.CreateObject("Speed", states)->AddComponent<Text>();
    shootingLine = scene.CreateObject("Shooting Speed", states)->AddComponent<Text>();
    mission = scene.CreateObject("Mission", details);
    missionText = mission->AddComponent<Text>();
    // Not switched off here, unlike the other panels, so the later check that a press leaves it
    // off is not met by this set-up alone.
    legendaryDetails = scene.CreateObject("Legendary Character States Panel", screen);

    usePanel = scene.CreateObject("Unlock Character Panel", screen);
    usePanel->SetActive(false);
    // The catalogue is given the use panel but neither this picture nor the button below, so it
    // has to reach both through the panel.
    useImage = scene.CreateObject("Picture", usePanel)->AddComponent<Image>();
    useButton = scene.CreateObject("Use Button", usePanel)->AddComponent<Button>();

    SceneObject* buy = scene.CreateObject("Character Boss Panel", screen);
    buy->SetActive(false);
    // Added while the object is off, so that the button is assigned before the panel is first
    // switched on.
    buyPanel = buy->AddComponent<CharacterBossPanel>();
    buyButton = scene.CreateObject("Unlock Character Button", buy)->AddComponent<Button>();
    buyPanel->unlockCharBtn = buyButton;

    catalogue->CharacterStatesPanel = details;
    catalogue->LegendaryCharacterStatesPanel = legendaryDetails;
    catalogue->UnlockCharcterPanel = usePanel;
    catalogue->charName = nameLine;
    catalogue->charSpeed = speedLine;
    catalogue->charShootingSpeed = shootingLine;
    catalogue->charSprite = picture;
    catalogue->states = states;
    catalogue->mission = mission;
  }
};

TEST(CharacterIconPoolTest, AFirstStartBuildsEveryEntryLockedAndTheMenuThenUnlocksTheFirstCommon) {
  CatalogueScene s;
  s.Load();

  EXPECT_EQ(CharacterIconPool::charsIconPool, s.catalogue);
  // A pool of size 0 still gets its dictionary entry; at() would throw if it were missing.
  EXPECT_TRUE(s.catalogue->poolDictionary.at("Legendary").empty());
  for (const char* name : {"Common", "Rare", "Epic", "Secret"}) {
    const CharacterIconPool::Pool& pool = s.PoolNamed(name);
    SCOPED_TRACE(name);
    ASSERT_EQ(pool.list.size(), 3u);  // locked at build time, 0Common included
    EXPECT_EQ(s.catalogue->poolDictionary.at(name), pool.list);
    for (int i = 0; i < 3; ++i) {
      const CharacterIcon* icon = pool.list[i];
      EXPECT_EQ(icon->charName, std::to_string(i) + name);
      EXPECT_EQ(icon->charNum, i);
      // Compares addresses: poolNum has to be the index of this very pool in the catalogue's list.
      EXPECT_EQ(&s.catalogue->pools[icon->poolNum], &pool);
      EXPECT_EQ(icon->sprite, std::string(name) + "-" + std::to_string(i));
      EXPECT_EQ(icon->gameObject()->parent(), s.grid);
      EXPECT_FALSE(CatalogueScene::BadgeOf(icon).activeSelf());
      // The menu has already unlocked this entry by the time Load returns, so the two locked-state
      // checks below do not apply to it. It is checked on its own after the loop.
      if (icon->charName == "0Common") continue;
      EXPECT_EQ(icon->flag, 0);
      EXPECT_EQ(CatalogueScene::ImageOf(icon).sprite, std::string(name) + "-locked");
    }
  }
  EXPECT_EQ(s.Entry("2Secret")->GetComponent<SecretCharacterMissions>()->missionName, "Mission 2");
  EXPECT_FALSE(s.MenuBadge().activeSelf());

  // The run controller's creation step unlocked 0Common; it stays in the list of build time.
  CharacterIcon* first = s.Entry("0Common");
  EXPECT_EQ(first->flag, 1);
  EXPECT_EQ(s.run.preferences.GetInt("Common character0Common"), 1);
  EXPECT_EQ(CatalogueScene::ImageOf(first).sprite, "Common-0");
  EXPECT_EQ(CatalogueScene::ImageOf(first).color, (Color{1, 1, 1, 1}));
  EXPECT_TRUE(s.InList("Common", first));
  EXPECT_EQ(s.catalogue->numOfUnloackedChars, 1);
  EXPECT_EQ(first->GetComponent<Button>()->onClick.size(), 2u);  // details, then the use panel
}

TEST(CharacterIconPoolTest, ALaterStartBuildsSavedEntriesUnlockedAndNeverMatchesThemAgain) {
  CatalogueScene s;
  // The saved key is the pool name, " character" and the entry name, and the entry name is itself
  // the index followed by the pool name.
  s.run.preferences.SetInt("Common character0Common", 1);
  s.run.preferences.SetInt("Rare character1Rare", 1);
  // Drops the two writes made just above, so that the check at the end sees what the start-up and
  // the repeated unlock wrote.
  s.run.preferences.intWrites.clear();
  s.Load();

  for (const auto& [pool, name] : {std::pair{"Common", "0Common"}, std::pair{"Rare", "1Rare"}}) {
    SCOPED_TRACE(name);
    const CharacterIcon* icon = s.Entry(name);
    EXPECT_EQ(icon->flag, 1);
    EXPECT_EQ(CatalogueScene::ImageOf(icon).sprite, icon->sprite);
    EXPECT_FALSE(s.InList(pool, icon));
    EXPECT_EQ(icon->GetComponent<Button>()->onClick.size(), 2u);  // details, then the use panel
  }
  // Three entries less the saved 0Common. The list holds what was locked at build time.
  EXPECT_EQ(s.PoolNamed("Common").list.size(), 2u);

  // The menu's start-up unlock did not run, and a call for 0Common changes nothing.
  EXPECT_EQ(s.catalogue->SpawnCharacterFromPool("Common", "0Common"), nullptr);
  // Entries restored from the store do not count; the counter covers unlocks made since start-up.
  EXPECT_EQ(s.catalogue->numOfUnloackedChars, 0);
  for (const std::string& key : s.run.preferences.intWrites)
    EXPECT_NE(key, "Common character0Common");
}

TEST(CharacterIconPoolTest, UnlockingMatchesOnlyTheNamedPoolsEntriesLockedAtBuildTime) {
  struct Case {
    const char* name;
    const char* pool;
    const char* icon;
    bool found;
  };
  const Case cases[] = {
      {"a locked entry of its pool", "Epic", "1Epic", true},
      {"the same entry again: still in the list", "Epic", "1Epic", true},
      {"the name in another pool", "Rare", "1Epic", false},
      {"an unknown pool", "Mythic", "1Epic", false},
      {"an index beyond the pool", "Epic", "3Epic", false},
      {"the legendary pool, which has no entries", "Legendary", "0Legendary", false},
  };
  CatalogueScene s;
  s.Load();
  // Starts from the menu's own unlock of 0Common and not from zero.
  int unlocks = s.catalogue->numOfUnloackedChars;
  // The cases share one catalogue and their order matters: the second needs 1Epic to have been
  // unlocked by the first. A repeated match counts again, so the counter goes from 1 to 2 to 3 and
  // then stays there through the four misses.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharacterIcon* icon = s.catalogue->SpawnCharacterFromPool(c.pool, c.icon);
    EXPECT_EQ(icon != nullptr, c.found);
    unlocks += c.found ? 1 : 0;
    EXPECT_EQ(s.catalogue->numOfUnloackedChars, unlocks);
    if (icon) {
      EXPECT_EQ(icon, s.Entry(c.icon));
      EXPECT_EQ(icon->flag, 1);
      EXPECT_EQ(s.run.preferences.GetInt(std::string(c.pool) + " character" + c.icon), 1);
      EXPECT_EQ(CatalogueScene::ImageOf(icon).sprite, icon->sprite);
    }
  }
  // The default of -1 shows that the key was never written: a name looked up in the wrong pool
  // leaves no trace in the store.
  EXPECT_EQ(s.run.preferences.GetInt("Rare character1Epic", -1), -1);
  // Each match adds one more use-panel action after the details action.
  EXPECT_EQ(s.Entry("1Epic")->GetComponent<Button>()->onClick.size(), 3u);
}

TEST(CharacterIconPoolTest, TheFortySecondUnlockSinceStartUpCallsUpTheSecretBossAndNoLaterOne) {
  // Size 44 gives the names 0Common to 43Common, enough for the threshold and one unlock past it.
  CatalogueScene s{{.sizes = {0, 44, 0, 0, 0}}};
  s.Load();
  ASSERT_EQ(s.catalogue->numOfUnloackedChars, 1);  // the menu's 0Common counts

  // Forty unlocks on top of the menu's one make 41, the last count before the flag may be set.
  for (int i = 1; i <= 40; ++i)
    ASSERT_NE(s.catalogue->SpawnCharacterFromPool("Common", std::to_string(i) + "Common"), nullptr);
  EXPECT_EQ(s.catalogue->numOfUnloackedChars, 41);
  EXPECT_FALSE(s.bosses->isSecretBoss);

  s.catalogue->SpawnCharacterFromPool("Common", "41Common");
  EXPECT_EQ(s.catalogue->numOfUnloackedChars, 42);
  EXPECT_TRUE(s.bosses->isSecretBoss);

  // Cleared by hand so that a second call-up at 43 would show. The flag has to come from reaching
  // 42 exactly, not from being at or above it.
  s.bosses->isSecretBoss = false;  // the secret boss was fought
  s.catalogue->SpawnCharacterFromPool("Common", "42Common");
  EXPECT_EQ(s.catalogue->numOfUnloackedChars, 43);
  EXPECT_FALSE(s.bosses->isSecretBoss);
}

TEST(CharacterIconPoolTest, PressingAnEntryShowsTheMissionOnlyForALockedSecretEntry) {
  struct Case {
    const char* name;
    const char* entry;
    bool unlock;
    bool mission;
    const char* nameLine;
    const char* speedLine;
    const char* shootingLine;
  };
  // The roster's tables after the remote tuning: speed base + index × increment.
  const Case cases[] = {
      {"a locked secret entry", "1Secret", false, true, "", "", ""},
      {"an unlocked secret entry", "1Secret", true, false, "Name: 1Secret", "Rotation Speed: 230",
       "Shooting Speed: 17"},
      {"a locked rare entry", "1Rare", false, false, "Name: 1Rare", "Rotation Speed: 210",
       "Shooting Speed: 17"},
  };
  // A fresh scene per case, since the remote values and the saved mark must be set before Load and
  // an unlock must not carry over to the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueScene s;
    // For index 1 these give a rare rotation speed of 200 + 1 × 10 = 210 and a secret one of 200 +
    // 1 × 30 = 230. Shooting speeds are 15 + 1 × 2 and 16 + 1 × 1, both 17.
    s.run.remote.Set("player_rare_speed", 200);
    s.run.remote.Set("player_rare_speed_increment", 10);
    s.run.remote.Set("player_secret_speed", 200);
    s.run.remote.Set("player_secret_speed_increment", 30);
    s.run.remote.Set("player_rare_shootingSpeed", 15);
    s.run.remote.Set("player_rare_shootingSpeed_increment", 2);
    s.run.remote.Set("player_secret_shootingSpeed", 16);
    s.run.remote.Set("player_secret_shootingSpeed_increment", 1);
    s.run.preferences.SetInt(std::string(c.entry) + "Notification", 1);
    s.Load();
    CharacterIcon* icon = s.Entry(c.entry);
    if (c.unlock) s.catalogue->SpawnCharacterFromPool("Secret", c.entry);

    CatalogueScene::Press(icon);

    // The press writes 0 over the saved mark and keeps the key; the default of -1 would reveal a
    // deleted one.
    EXPECT_EQ(s.run.preferences.GetInt(std::string(c.entry) + "Notification", -1), 0);
    EXPECT_TRUE(CatalogueScene::BadgeOf(icon).activeSelf());  // off only at the next start or use
    EXPECT_TRUE(s.details->activeSelf());
    EXPECT_FALSE(s.legendaryDetails->activeSelf());
    EXPECT_EQ(s.mission->activeSelf(), c.mission);
    EXPECT_EQ(s.states->activeSelf(), !c.mission);
    // The details panel shows the unlocked picture even for a locked entry, whose own image in the
    // grid is still the locked one.
    EXPECT_EQ(s.picture->sprite, icon->sprite);
    EXPECT_EQ(s.missionText->text, c.mission ? "Mission 1" : "");
    EXPECT_EQ(s.nameLine->text, c.nameLine);
    EXPECT_EQ(s.speedLine->text, c.speedLine);
    EXPECT_EQ(s.shootingLine->text, c.shootingLine);
    // An unlock adds the use-panel action to the entry's button, so pressing a locked entry opens
    // the details alone.
    EXPECT_EQ(s.usePanel->activeSelf(), c.unlock);
  }
}

TEST(CharacterIconPoolTest, ASavedNewMarkShowsOnTheEntryAndOnTheMenusCharactersButton) {
  CatalogueScene s;
  // The mark's key is the entry name followed by "Notification", without the pool name. One marked
  // entry is enough to light the menu's badge.
  s.run.preferences.SetInt("2RareNotification", 1);
  s.Load();

  EXPECT_TRUE(CatalogueScene::BadgeOf(s.Entry("2Rare")).activeSelf());
  EXPECT_FALSE(CatalogueScene::BadgeOf(s.Entry("1Rare")).activeSelf());
  EXPECT_TRUE(s.MenuBadge().activeSelf());
}

TEST(CharacterIconPoolTest, OnePressOfTheUseButtonUsesEveryEntryOpenedSinceStartUpInOrder) {
  CatalogueScene s;
  s.run.preferences.SetInt("1CommonNotification", 1);
  s.Load();
  CharacterIcon* common = s.catalogue->SpawnCharacterFromPool("Common", "1Common");
  CharacterIcon* rare = s.catalogue->SpawnCharacterFromPool("Rare", "1Rare");
  Player* before = s.run.menu->player;
  ASSERT_EQ(before->playerName, "0Common");

  // Pressing an unlocked entry opens the use panel and adds an action to its button. Earlier
  // actions are not removed, so after two presses the button holds both, while the picture shows
  // the latest entry.
  CatalogueScene::Press(common);
  EXPECT_TRUE(s.usePanel->activeSelf());
  EXPECT_EQ(s.useImage->sprite, "Common-1");
  CatalogueScene::Press(rare);
  EXPECT_EQ(s.useImage->sprite, "Rare-1");
  ASSERT_EQ(s.useButton->onClick.size(), 2u);

  // Runs both actions in the order of the presses, so the last entry opened is the one left in
  // play and saved.
  s.useButton->onClick.Invoke();

  // 1Common was brought into play first and returned again for 1Rare.
  ASSERT_NE(s.run.menu->player, nullptr);
  EXPECT_EQ(s.run.menu->player->playerName, "1Rare");
  EXPECT_TRUE(s.run.menu->player->gameObject()->activeSelf());
  EXPECT_FALSE(before->gameObject()->activeSelf());
  EXPECT_FALSE(s.run.pool->pools[1].list[1]->gameObject()->activeSelf());
  EXPECT_EQ(s.run.preferences.GetString("PlayerName"), "1Rare");
  EXPECT_EQ(s.run.preferences.GetString("PoolName"), "Rare");
  // Using an entry switches off its badge, which was lit by the mark saved before Load, and the
  // menu's badge as well.
  EXPECT_FALSE(CatalogueScene::BadgeOf(common).activeSelf());
  EXPECT_FALSE(s.MenuBadge().activeSelf());
  // Neither character was a gift, and the unlock count is far below 42, so nothing calls up the
  // secret boss.
  EXPECT_FALSE(s.bosses->isSecretBoss);
}

TEST(CharacterIconPoolTest, UsingAGiftedCharacterCallsUpTheSecretBossOnce) {
  CatalogueScene s;
  s.Load();
  CharacterIcon* icon = s.catalogue->SpawnCharacterFromPool("Epic", "0Epic");
  icon->isGiftedCharacter = true;  // won from a winning-screen card

  // Called directly, without the use panel, so the gift mark is the one thing under test. The
  // first use sets the boss flag and clears the mark.
  s.catalogue->UseOneCharacter(s.PoolNamed("Epic"), icon);
  EXPECT_EQ(s.run.menu->player->playerName, "0Epic");
  EXPECT_TRUE(s.bosses->isSecretBoss);
  EXPECT_FALSE(icon->isGiftedCharacter);

  // Reset so that the second use of the same entry would show if it set the flag again.
  s.bosses->isSecretBoss = false;
  s.catalogue->UseOneCharacter(s.PoolNamed("Epic"), icon);
  EXPECT_FALSE(s.bosses->isSecretBoss);
}

TEST(CharacterIconPoolTest, TheBuyButtonIsPressableFromFiveHundredTokensEachTimeThePanelOpens) {
  struct Case {
    int tokens;
    bool pressable;
  };
  // Covers both sides of the limit: 500 is enough and 499 is not. One panel is reused and the
  // expected state changes between cases, so a button state left over from an earlier opening
  // would fail.
  const Case cases[] = {{500, true}, {499, false}, {0, false}, {501, true}};
  CatalogueScene s;
  s.Load();
  SceneObject* panel = s.buyPanel->gameObject();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    // Set while the panel is off, because the button's state is worked out when the panel is
    // switched on.
    s.run.menu->tokens = c.tokens;
    panel->SetActive(true);
    EXPECT_EQ(s.buyButton->interactable, c.pressable);
    panel->SetActive(false);
  }
}

TEST(CharacterIconPoolTest, APoolWithTooFewPicturesMakesWhatItCanAndNamesTheFix) {
  CatalogueScene s;
  // Leaves two unlocked pictures for a size of 3, and the next line leaves two mission names for
  // three secret entries. Both must happen before Load builds the entries.
  s.PoolNamed("Rare").unlockedSprites.pop_back();
  s.catalogue->missionNames.pop_back();
  s.Load();

  // Both short pools stop at two entries, the number that can be fully supplied, while Epic still
  // gets all three: a fault in one pool does not stop the others.
  EXPECT_EQ(s.PoolNamed("Rare").list.size(), 2u);
  EXPECT_EQ(s.PoolNamed("Secret").list.size(), 2u);
  EXPECT_EQ(s.PoolNamed("Epic").list.size(), 3u);
  EXPECT_TRUE(s.run.log.Contains("pool \"Rare\" has size 3"));
  EXPECT_TRUE(s.run.log.Contains("missionNames"));
}

}  // namespace
}  // namespace rotunda
