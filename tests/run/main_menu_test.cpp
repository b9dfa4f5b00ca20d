// The run controller: start-up, the prepared run, starting play, the day counting, passing rooms,
// pause and resume, the way back to the menu.
#include "game/run/main_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/run_scene.h"

namespace rotunda {
namespace {

using runtest::RunScene;
using runtest::RunSceneOptions;

// Looks through the listed whole-number writes, so it tells a key that was written again with the
// value it already had from one left alone. Reading the store back could not show that difference.
// Text writes are not covered.
bool Written(const runtest::WriteListingPreferences& preferences, std::string_view key) {
  return std::find(preferences.intWrites.begin(), preferences.intWrites.end(), key) !=
         preferences.intWrites.end();
}

// The store is empty here, so what the scene holds after Load comes from defaults. Load both
// chooses the character and writes the choice back, then leaves a run waiting: the room and the
// character are visible, but neither the player nor the room manager runs until StartGamePlay.
TEST(MainMenuTest, AFirstStartChoosesTheFirstCommonCharacterAndPreparesARunBehindTheMenu) {
  RunScene s;
  s.Load();

  ASSERT_NE(s.menu->player, nullptr);
  EXPECT_EQ(s.player().playerName, "0Common");
  EXPECT_EQ(s.preferences.GetString("PlayerName"), "0Common");
  EXPECT_EQ(s.preferences.GetString("PoolName"), "Common");
  EXPECT_TRUE(s.player().gameObject()->activeSelf());
  // The object is active while its component is off, so the character stands in the room behind
  // the menu without playing. StartGamePlay enables it.
  EXPECT_FALSE(s.player().enabled());
  EXPECT_EQ(s.player().gameObject()->parent(), s.players);

  EXPECT_TRUE(s.menu->isGameInBackground);
  EXPECT_EQ(s.ActiveRooms(), "A");
  EXPECT_FALSE(s.roomMan->enabled());
  for (SceneObject* screen : s.screens) EXPECT_FALSE(screen->activeSelf()) << screen->name();
  for (SceneObject* panel : s.menu->panels) EXPECT_FALSE(panel->activeSelf()) << panel->name();
  for (SceneObject* icon : s.menu->icons) EXPECT_TRUE(icon->activeSelf()) << icon->name();
  EXPECT_FALSE(s.pauseButton->activeSelf());
  EXPECT_FALSE(s.stageGroup->activeSelf());
  EXPECT_FALSE(s.hitText->gameObject()->activeSelf());
  // Fully transparent behind the menu; starting play raises the alpha to 0.25.
  EXPECT_EQ(s.hudIcons->color, (Color{0, 0, 0, 0}));
  EXPECT_EQ(s.background->sprite, "menu-bg");

  EXPECT_EQ(s.menu->tokens, 0);
  EXPECT_EQ(s.reward->text, "0");
  EXPECT_EQ(s.menu->roomNum, 1);
  EXPECT_EQ(s.stageText->text, "1");
  EXPECT_EQ(s.menu->maxHits, 3.0f);
  EXPECT_EQ(s.menu->maxHitsIncrement, 1.0f);
  // Loading does not count a day. The key first appears when a run is started, so launching the
  // game and leaving it at the menu does not touch the day count.
  EXPECT_FALSE(s.preferences.HasKey("PAST-DAY"));
}

// The store and the remote values must be filled before Load, because start-up is where they are
// read. 4.5 and 0.5 are exact in binary, so the floats can be compared with plain equality.
TEST(MainMenuTest, StartUpRestoresTheSavedCharacterTheBalanceAndTheRemoteTarget) {
  RunScene s;
  s.preferences.SetString("PoolName", "Rare");
  s.preferences.SetString("PlayerName", "1Rare");
  s.preferences.SetInt("CurrentTokens", 120);
  s.remote.Set("max_hits_of_door", 4.5f);
  s.remote.Set("max_hits_increment_after_boss", 0.5f);
  s.Load();

  EXPECT_EQ(s.player().playerName, "1Rare");
  EXPECT_EQ(s.player().type, Player::PlayerType::Rare);
  EXPECT_EQ(s.menu->tokens, 120);
  EXPECT_EQ(s.reward->text, "120");
  EXPECT_EQ(s.menu->maxHits, 4.5f);
  EXPECT_EQ(s.menu->maxHitsIncrement, 0.5f);
}

// A stored choice counts only if its pool exists under exactly that spelling and the identity
// belongs to that pool and lies within its size. Numbering starts at 0: "1Rare" is accepted in the
// test above, while "2Rare" is one past the end. Failing any of these gives "0Common" in "Common",
// never a null player.
TEST(MainMenuTest, AStoredChoiceNamingNoCharacterFallsBackToTheFirstCommonOneAndSaysSo) {
  struct Case {
    const char* name;
    const char* pool;
    const char* player;
  };
  const Case cases[] = {
      {"an empty identity", "Common", ""},
      {"an identity of another pool", "Common", "0Rare"},
      {"a character past the pool's size", "Rare", "2Rare"},
      {"a pool the roster does not have", "Mythic", "0Mythic"},
      {"a pool name in other letters", "common", "0common"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScene s;
    s.preferences.SetString("PoolName", c.pool);
    s.preferences.SetString("PlayerName", c.player);
    s.Load();

    ASSERT_NE(s.menu->player, nullptr);
    EXPECT_EQ(s.player().playerName, "0Common");
    EXPECT_TRUE(s.player().gameObject()->activeSelf());
    EXPECT_EQ(s.player().gameObject()->parent(), s.players);
    // Both parts are expected in quotes, so an empty identity still shows up in the log, as
    // "Common", "".
    EXPECT_TRUE(s.log.Contains(std::string("\"") + c.pool + "\", \"" + c.player + "\""))
        << "the log names the stored choice";
    // The store names the character in play, as every other choice does.
    EXPECT_EQ(s.preferences.GetString("PoolName"), "Common");
    EXPECT_EQ(s.preferences.GetString("PlayerName"), "0Common");

    // Being chosen is not enough: the fallback character must also be the one that starting play
    // enables.
    s.menu->StartGamePlay();
    EXPECT_TRUE(s.player().enabled()) << "the fallback character plays";
  }
}

// The two kinds of odd balance are treated differently. A text cannot be used as a number and
// gives 0, while a negative number is kept unchanged and merely reported. -2147483449 lies 199
// above the smallest 32-bit int, so it also shows that a value near that limit is read and printed
// without damage.
TEST(MainMenuTest, AStoredBalanceThatIsNoNumberReadsZeroAndANegativeOneReadsAsStoredBothLogged) {
  struct Case {
    const char* name;
    std::optional<int> number;  // else the text below is stored
    const char* text;
    int balance;
    const char* logged;  // "" for no line about the balance
  };
  const Case cases[] = {
      {"a text", {}, "lots", 0, "\"CurrentTokens\" holds the text \"lots\""},
      {"an empty text", {}, "", 0, "\"CurrentTokens\" holds the text \"\""},
      {"a negative number", -2147483449, "", -2147483449, "\"CurrentTokens\" holds -2147483449"},
      {"zero", 0, "", 0, ""},
      {"a balance", 120, "", 120, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScene s;
    // This asks whether a number is present, not whether it is nonzero, so the "zero" case really
    // stores the integer 0 instead of falling through to the text branch.
    if (c.number)
      s.preferences.SetInt("CurrentTokens", *c.number);
    else
      s.preferences.SetString("CurrentTokens", c.text);
    s.Load();

    EXPECT_EQ(s.menu->tokens, c.balance);
    EXPECT_EQ(s.reward->text, std::to_string(c.balance));
    // An empty expectation is checked as well: a normal balance, zero included, must leave no line
    // in the log that mentions the key.
    if (*c.logged)
      EXPECT_TRUE(s.log.Contains(c.logged));
    else
      EXPECT_FALSE(s.log.Contains("CurrentTokens"));
  }
}

// StartGamePlay raises the run count from 7 to 8, picks the background from the current door's
// strength, and swaps the menu for the running room. The strength and the scripted draw are set
// after Load, so that they describe the prepared door and are there for the background's draw.
TEST(MainMenuTest, StartingPlayCountsTheRunAndHandsTheRoomToTheCharacter) {
  RunScene s;
  s.preferences.SetInt("NUM-OF-GAMES", 7);
  s.device.now.dayOfYear = 40;
  s.Load();
  s.CurrentDoor().strength = DoorStrength::Electrical;
  s.random.ints = {1};  // the second picture of the electrical set

  s.menu->StartGamePlay();

  EXPECT_EQ(s.menu->numOfGames, 8);
  EXPECT_EQ(s.preferences.GetInt("NUM-OF-GAMES"), 8);
  EXPECT_EQ(s.background->sprite, "Epic-bg1");  // door kind 3's set is in pool record 3
  EXPECT_TRUE(s.player().enabled());
  EXPECT_TRUE(s.roomMan->enabled());
  EXPECT_TRUE(s.hitText->gameObject()->activeSelf());
  EXPECT_EQ(s.hitText->text, "");
  EXPECT_FALSE(s.menu->gameObject()->activeSelf());
  EXPECT_FALSE(s.menu->isGameInBackground);
  EXPECT_EQ(s.hudIcons->color, (Color{0, 0, 0, 0.25f}));
  EXPECT_EQ(s.preferences.GetInt("PAST-DAY"), 40);
}

// A day counts when today is exactly the stored day plus one. Stored 99 and today 100 turn 6 into
// 7, and leaving 6 or 29 this way opens the mission screen. A gap or a repeat leaves the count as
// it is, and so does day 1 after day 365, since the days are compared as plain numbers.
TEST(MainMenuTest, RunsOnConsecutiveDaysAreCountedAndOpenTheMissionScreenAtSixAndTwentyNine) {
  struct Case {
    const char* name;
    std::optional<int> pastDay;  // stored "PAST-DAY"; none on a first start
    int dayNumbers;              // stored "DAY-NUMBERS"
    int today;
    int runs;  // runs started today
    int expectedDayNumbers;
    bool expectedMission;
  };
  const Case cases[] = {
      {"first run ever counts nothing", std::nullopt, 0, 100, 1, 0, false},
      {"the next day counts one", 99, 3, 100, 1, 4, false},
      {"the next day at six opens the screen", 99, 6, 100, 1, 7, true},
      {"the next day at twenty-nine opens the screen", 99, 29, 100, 1, 30, true},
      {"two runs on the next day count once", 99, 6, 100, 2, 7, true},
      {"a second run on the same day counts nothing", 100, 6, 100, 1, 6, false},
      {"two days later neither counts nor resets", 98, 6, 100, 1, 6, false},
      {"the turn of the year does not count", 365, 6, 1, 1, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScene s;
    if (c.pastDay) s.preferences.SetInt("PAST-DAY", *c.pastDay);
    // A count of 0 is left out of the store, so the first case also covers a missing key.
    if (c.dayNumbers) s.preferences.SetInt("DAY-NUMBERS", c.dayNumbers);
    s.device.now.dayOfYear = c.today;
    s.Load();

    // The day check is called directly, without starting play. The first call stores today, which
    // is why a second call on the same day finds nothing to count.
    for (int run = 0; run < c.runs; ++run) s.menu->CheckGamePlayDaysNumber();

    EXPECT_EQ(s.preferences.GetInt("DAY-NUMBERS"), c.expectedDayNumbers);
    EXPECT_EQ(s.screens[2]->activeSelf(), c.expectedMission);
    // Today is stored even when nothing was counted. After a gap, the following day can therefore
    // count again.
    EXPECT_EQ(s.preferences.GetInt("PAST-DAY"), c.today);
  }
}

// Start-up compares the loaded balance with the stored best and writes only when the balance is
// strictly higher: 80 replaces 50, but not 80 or 90.
TEST(MainMenuTest, TheBestRewardIsTheHighestBalanceSeenAndAnEqualOneWritesNothing) {
  struct Case {
    const char* name;
    std::optional<int> storedBest;
    int tokens;
    int expectedBest;
    bool expectWrite;
  };
  const Case cases[] = {
      {"a higher balance becomes the best", 50, 80, 80, true},
      {"a lower balance keeps the best", 90, 80, 90, false},
      {"an equal balance writes nothing", 80, 80, 80, false},
      {"an empty store and no tokens write nothing", std::nullopt, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScene s;
    if (c.storedBest) s.preferences.SetInt("BestScore", *c.storedBest);
    s.preferences.SetInt("CurrentTokens", c.tokens);
    // Forgets the writes that seeded the store above, so that Written reports what Load itself
    // wrote.
    s.preferences.intWrites.clear();
    s.Load();

    EXPECT_EQ(s.menu->bestLevelReward, c.expectedBest);
    EXPECT_EQ(s.bestText->text, std::to_string(c.expectedBest));
    EXPECT_EQ(Written(s.preferences, "BestScore"), c.expectWrite);
    EXPECT_EQ(s.preferences.GetInt("BestScore"), c.expectedBest);
  }
}

// Each piece of room state is first given a value it would not have in a fresh room, so a reset
// that was left out shows up. The pay is forty tokens, 100 to 140, and it must reach the field,
// the caption and the store alike. Note that hitForce goes back to 1, not to 0.
TEST(MainMenuTest, PassingARoomPaysFortyTokensResetsTheRoomStateAndTurnsToTheNextRoom) {
  RunScene s;
  s.preferences.SetInt("CurrentTokens", 100);
  s.Load();
  s.menu->StartGamePlay();
  Player& player = s.player();
  s.menu->hits = 2.5f;
  s.menu->NumofLevelLoss = 1;
  s.menu->isPlayerWon = true;
  player.hitNum = 3;
  player.hitForce = 2;
  player.body2D->SetVelocity({3.0f, 4.0f});
  // These two flags are static and so outlive any one player object. The pass has to clear them,
  // or the next room would begin with a shot or a broken door still under way.
  Player::isShooting = true;
  Player::isDestroyDoor = true;

  s.menu->PassLevel();

  EXPECT_TRUE(s.log.Contains("passed"));
  EXPECT_EQ(s.menu->tokens, 140);
  EXPECT_EQ(s.reward->text, "140");
  EXPECT_EQ(s.preferences.GetInt("CurrentTokens"), 140);
  EXPECT_EQ(s.menu->roomNum, 2);
  EXPECT_EQ(s.stageText->text, "2");
  EXPECT_FLOAT_EQ(s.stage->fillAmount, 0.2f);
  EXPECT_EQ(s.menu->hits, 0.0f);
  EXPECT_EQ(s.menu->NumofLevelLoss, 0);
  EXPECT_FALSE(s.menu->isPlayerWon);
  EXPECT_EQ(player.hitNum, 0);
  EXPECT_EQ(player.hitForce, 1);
  EXPECT_EQ(player.body2D->velocity(), (Vec2{0, 0}));
  EXPECT_TRUE(player.enabled());
  EXPECT_FALSE(Player::isShooting);
  EXPECT_FALSE(Player::isDestroyDoor);
  EXPECT_EQ(s.roomMan->currentRoom, s.rooms[1]);
}

// Five passes fill the bar, 5 x 0.2 = 1, and the sixth must not push it to 1.2. The room number
// has no such limit here: 1 + 6 = 7. The float comparison allows for the rounding in adding up
// fifths.
TEST(MainMenuTest, TheStageBarFillsByAFifthAndSaturatesAtOne) {
  RunScene s;
  s.Load();
  s.menu->StartGamePlay();
  for (int room = 0; room < 6; ++room) s.menu->PassLevel();
  EXPECT_FLOAT_EQ(s.stage->fillAmount, 1.0f);
  EXPECT_EQ(s.menu->roomNum, 7);
}

// The number tested is that of the room being left, before the pass raises it. A boss room at 10
// does not open the screen, although an ordinary room 10 does.
TEST(MainMenuTest, PassingRoomsTenToFiftyOpensTheMissionScreenButNotInABossRoomOrAtSixty) {
  struct Case {
    int roomNum;  // before the pass
    bool bossRoom;
    bool expectedMission;
  };
  const Case cases[] = {{9, false, false},  {10, false, true}, {20, false, true},
                        {30, false, true},  {40, false, true}, {50, false, true},
                        {60, false, false}, {10, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("room " + std::to_string(c.roomNum) + (c.bossRoom ? " with a boss" : ""));
    RunScene s;
    s.Load();
    s.menu->StartGamePlay();
    s.menu->roomNum = c.roomNum;
    // Only the flag is set and no boss is brought in, so the pay stays at forty without any boss
    // reward.
    s.roomMan->hasBoss = c.bossRoom;

    s.menu->PassLevel();

    EXPECT_EQ(s.screens[2]->activeSelf(), c.expectedMission);
    EXPECT_EQ(s.menu->tokens, 40);
  }
}

// The first pass leaves the bar at 0.2. The boss pass empties it before adding its own fifth, so
// it reads 0.2 again and not 0.4. The target grows by the remote increment, 3 + 0.5 = 3.5, and the
// player returns to the origin.
TEST(MainMenuTest, ABeatenBossRaisesTheTargetCountsTheBossAndRestartsTheStageBar) {
  RunScene s;
  s.remote.Set("max_hits_of_door", 3.0f);
  s.remote.Set("max_hits_increment_after_boss", 0.5f);
  s.Load();
  s.menu->StartGamePlay();
  s.menu->PassLevel();  // stage 0.2
  s.player().gameObject()->SetPosition({1.0f, 2.0f, 0.0f});
  s.roomMan->hasBoss = true;

  s.menu->PassLevel();

  EXPECT_EQ(s.menu->maxHits, 3.5f);
  EXPECT_EQ(s.menu->numOfDefeatedBosses, 1);
  EXPECT_EQ(s.menu->tokens, 80);
  EXPECT_FLOAT_EQ(s.stage->fillAmount, 0.2f);
  EXPECT_EQ(s.player().gameObject()->position(), (Vec3{0, 0, 0}));

  // The next run starts from the remote target again; the boss count stays for the launch.
  s.menu->BackToMainMenu();
  EXPECT_EQ(s.menu->maxHits, 3.0f);
  EXPECT_EQ(s.menu->numOfDefeatedBosses, 1);
}

// ---- Boss rooms and the secret-boss flag -------------------------------------------------------

constexpr RunSceneOptions kWithBosses{.bossPoolSizes = {3, 2, 2, 2}};

// The stored number is that of earlier runs, and the check uses the number after this run is
// counted: 19 stored makes this the 20th. The neighbours on both sides show that the match is
// exact and not "at least".
TEST(MainMenuTest, OnlyTheTwentiethAndFortiethRunEverStartedArmTheSecretBoss) {
  for (const auto& [storedRuns, expectedFlag] :
       {std::pair{18, false}, {19, true}, {20, false}, {38, false}, {39, true}, {40, false}}) {
    SCOPED_TRACE("run " + std::to_string(storedRuns + 1));
    RunScene s(kWithBosses);
    s.preferences.SetInt("NUM-OF-GAMES", storedRuns);
    s.Load();

    s.menu->StartGamePlay();

    EXPECT_EQ(s.bossPool->isSecretBoss, expectedFlag);
  }
}

// Rooms 10, 30 and 50 open the mission screen when passed but do not arm the secret boss; 20 and
// 40 do both.
TEST(MainMenuTest, PassingRoomTwentyOrFortyWithoutABossArmsTheSecretBoss) {
  for (const auto& [roomNum, expectedFlag] :
       {std::pair{10, false}, {19, false}, {20, true}, {30, false}, {40, true}, {50, false}}) {
    SCOPED_TRACE("room " + std::to_string(roomNum));
    RunScene s(kWithBosses);
    s.Load();
    s.menu->StartGamePlay();
    s.menu->roomNum = roomNum;

    s.menu->PassLevel();

    EXPECT_EQ(s.bossPool->isSecretBoss, expectedFlag);
  }
}

// The boss pass pays 40 + 80 + 100 = 220. It also records the boss's id, opens the winning screen,
// and puts the boss back under its pool, switched off. The secret flag is set beforehand to show
// that beating a boss uses it up.
TEST(MainMenuTest, ABossRoomPaysFortyTheRewardAndAHundredListsTheBossAndSendsItBack) {
  RunScene s(kWithBosses);
  s.Load();
  s.menu->StartGamePlay();
  s.Frame();
  Boss* boss = s.EnterBossRoom({80, 1, 2});  // the rare pool's second boss: id 13, reward 80
  ASSERT_NE(boss, nullptr);
  s.bossPool->isSecretBoss = true;

  s.menu->PassLevel();

  EXPECT_EQ(s.menu->tokens, 40 + 80 + 100);
  EXPECT_EQ(s.preferences.GetInt("CurrentTokens"), 220);
  EXPECT_EQ(s.bossPool->bossIDs, (std::vector<int>{13}));
  EXPECT_EQ(s.roomMan->NumberOfPassedBosses, 1);
  EXPECT_TRUE(s.screens[1]->activeSelf());
  EXPECT_FALSE(boss->gameObject()->activeSelf());
  EXPECT_EQ(boss->gameObject()->parent(), s.bossPool->gameObject());
  EXPECT_FALSE(s.bossPool->isSecretBoss);
  EXPECT_EQ(s.menu->numOfDefeatedBosses, 1);
  EXPECT_EQ(s.menu->maxHits, 4.0f);
}

// The sum is limited rather than allowed to overflow, which for a signed int would be undefined
// behaviour. kMax - 40 plus 40 lands exactly on the top, kMax - 10 would go past it by 30, and the
// boss room's 220 would pass kMax - 100 by 120.
TEST(MainMenuTest, ThePaidBalanceStopsAtTheLargestIntInsteadOfWrappingAround) {
  constexpr int kMax = std::numeric_limits<int>::max();
  struct Case {
    const char* name;
    int before;
    bool bossRoom;
    int after;
  };
  const Case cases[] = {
      {"a room just below the top", kMax - 40, false, kMax},
      {"a room past the top", kMax - 10, false, kMax},
      {"a room at the top", kMax, false, kMax},
      {"a boss room past the top", kMax - 100, true, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScene s(kWithBosses);
    s.Load();
    s.menu->StartGamePlay();
    s.Frame();
    if (c.bossRoom) {
      ASSERT_NE(s.EnterBossRoom({80, 1, 2}), nullptr);
    }
    // Set on the field and not in the store: a pass adds to the balance held by the menu and then
    // saves the result, so the stored value is overwritten.
    s.menu->tokens = c.before;

    s.menu->PassLevel();

    EXPECT_EQ(s.menu->tokens, c.after);
    EXPECT_EQ(s.preferences.GetInt("CurrentTokens"), c.after);
    EXPECT_EQ(s.reward->text, std::to_string(c.after));
  }
}

// With 98 beaten before, this boss is the 99th and the flag ends up set; with 97 or 99 it ends up
// cleared. The clearing has to come before the arming, or the flag for the 99th would be wiped in
// the same pass.
TEST(MainMenuTest, TheNinetyNinthBossBeatenSinceLaunchArmsTheSecretBossForTheNext) {
  for (const auto& [beatenBefore, expectedFlag] : {std::pair{97, false}, {98, true}, {99, false}}) {
    SCOPED_TRACE(std::to_string(beatenBefore) + " bosses beaten before");
    RunScene s(kWithBosses);
    s.Load();
    s.menu->StartGamePlay();
    s.Frame();
    s.EnterBossRoom();
    s.bossPool->isSecretBoss = true;  // cleared by every beaten boss first
    s.menu->numOfDefeatedBosses = beatenBefore;

    s.menu->PassLevel();

    EXPECT_EQ(s.bossPool->isSecretBoss, expectedFlag);
  }
}

// Passing room 20 arms the flag, and neither going back to the menu nor starting another run
// clears it. It lasts until a boss is beaten. An armed flag also changes the draws: the pool is no
// longer drawn, so the scripted numbers begin with the boss.
TEST(MainMenuTest, TheSecretFlagOutlastsALostRunAndTheNextBossRoomBringsASecretBoss) {
  RunScene s(kWithBosses);
  s.Load();
  s.menu->StartGamePlay();
  s.Frame();
  s.menu->roomNum = 20;
  s.menu->PassLevel();
  s.menu->BackToMainMenu();
  ASSERT_TRUE(s.bossPool->isSecretBoss);
  s.menu->StartGamePlay();

  Boss* boss = s.EnterBossRoom({1, 2});  // no pool draw: the secret pool's second boss
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(boss->id, 37);
  s.menu->PassLevel();
  EXPECT_FALSE(s.bossPool->isSecretBoss);
}

// A lost run does not pass the room, so PassLevel never gets to return the boss. The menu's
// switch-on step does it instead, while preparing the next run.
TEST(MainMenuTest, TheNextRunSendsBackTheBossThatALostRunLeftAtItsAnchor) {
  RunScene s(kWithBosses);
  s.Load();
  s.menu->StartGamePlay();
  s.Frame();
  Boss* boss = s.EnterBossRoom();
  ASSERT_NE(boss, nullptr);
  s.PlayerTouches("Wall");
  s.Frame(0.5f);
  // Makes sure the boss is still in the room after the loss; otherwise the checks below could hold
  // without anything having been sent back.
  ASSERT_EQ(boss->gameObject()->parent()->name(), "BossPlace");

  // The lose screen's way back to the menu: the menu's object on again.
  Player::isDead = false;
  s.menu->ActivateScreens(false);
  s.menu->gameObject()->SetActive(true);

  EXPECT_FALSE(boss->gameObject()->activeSelf());
  EXPECT_FALSE(boss->enabled());
  EXPECT_EQ(boss->gameObject()->parent(), s.bossPool->gameObject());
  // The room manager keeps its pointer after the boss has gone back to the pool, so a non-null
  // boss does not mean that one is in the room.
  EXPECT_EQ(s.roomMan->boss, boss);  // not cleared
}

// Resume sets the canvas distance even when nothing was paused, and then it is 5, against 100
// after a real pause. The 100 set beforehand makes that change visible. The running player and
// room manager must stay on.
TEST(MainMenuTest, ResumeWithoutAPauseOnlyCoversTheRoomWithTheCanvas) {
  RunScene s;
  s.Load();
  s.menu->StartGamePlay();
  s.canvas->planeDistance = 100.0f;

  s.menu->Resume();

  EXPECT_EQ(s.canvas->planeDistance, 5.0f);
  EXPECT_FALSE(s.menu->isPaused);
  EXPECT_FALSE(s.menu->gameObject()->activeSelf());
  EXPECT_TRUE(s.player().enabled());
  EXPECT_TRUE(s.roomMan->enabled());
}

// Pause shows the menu's object with the menu component off. The component must be off first,
// because the switch-on step would prepare a new run and put the room number back to 1. Resume
// undoes this and must not trigger that step either.
TEST(MainMenuTest, PauseHoldsTheRunWithoutResettingItAndResumeReleasesIt) {
  RunScene s;
  s.Load();
  s.menu->StartGamePlay();
  s.menu->PassLevel();
  s.menu->PassLevel();

  s.menu->Pause();

  EXPECT_TRUE(s.menu->isPaused);
  EXPECT_FALSE(s.player().enabled());
  EXPECT_FALSE(s.roomMan->enabled());
  EXPECT_TRUE(s.menu->gameObject()->activeSelf());
  EXPECT_FALSE(s.menu->enabled());
  EXPECT_EQ(s.menu->roomNum, 3);  // the switch-on step did not run
  EXPECT_EQ(s.menu->tokens, 80);
  EXPECT_EQ(s.ActiveRooms(), "ABC");  // A and B are still leaving: nothing ended their animation
  for (SceneObject* icon : s.menu->icons) EXPECT_FALSE(icon->activeSelf());
  // While paused, panels 0 and 2 are the ones showing.
  const bool expectedPanels[] = {true, false, true, false, false, false};
  for (std::size_t i = 0; i < s.menu->panels.size(); ++i)
    EXPECT_EQ(s.menu->panels[i]->activeSelf(), expectedPanels[i]) << "panel " << i;

  s.menu->Resume();

  EXPECT_FALSE(s.menu->isPaused);
  EXPECT_TRUE(s.player().enabled());
  EXPECT_TRUE(s.roomMan->enabled());
  EXPECT_FALSE(s.menu->gameObject()->activeSelf());
  EXPECT_TRUE(s.menu->enabled());
  EXPECT_FALSE(s.menu->panels[0]->activeSelf());
  EXPECT_EQ(s.canvas->planeDistance, 100.0f);
  // Enabling the menu component again on resume did not start a new run: the player is still in
  // room 3.
  EXPECT_EQ(s.menu->roomNum, 3);
}

// After a pause, Resume normally moves the canvas to 100 and uncovers the room. With screen 1 or 2
// open it has to stay at 5, so that the open screen is not left behind.
TEST(MainMenuTest, ResumingUnderAnOpenWinningOrMissionScreenKeepsTheRoomCovered) {
  for (const std::size_t screen : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE("screen " + std::to_string(screen));
    RunScene s;
    s.Load();
    s.menu->StartGamePlay();
    s.menu->Pause();
    s.screens[screen]->SetActive(true);

    s.menu->Resume();

    EXPECT_EQ(s.canvas->planeDistance, 5.0f);
  }
}

// Unlike Resume, this way out of a pause must let the menu's switch-on step run, which brings back
// room 1 and the first room. Tokens are not part of that reset: 10 + 40 = 50 remain.
TEST(MainMenuTest, BackToTheMenuFromAPauseAbandonsTheRunAndShowsTheMenu) {
  RunScene s;
  s.preferences.SetInt("CurrentTokens", 10);
  s.Load();
  s.menu->StartGamePlay();
  s.menu->PassLevel();
  s.menu->Pause();
  // The flag is static, so a death left set here would carry over into the next run unless going
  // back to the menu clears it.
  Player::isDead = true;

  s.menu->BackToMainMenu();

  EXPECT_FALSE(Player::isDead);
  EXPECT_FALSE(s.menu->isPaused);
  EXPECT_TRUE(s.menu->gameObject()->activeSelf());
  EXPECT_TRUE(s.menu->enabled());
  EXPECT_TRUE(s.menu->isGameInBackground);
  EXPECT_EQ(s.ActiveRooms(), "A");
  EXPECT_EQ(s.roomMan->currentRoom, s.rooms[0]);
  EXPECT_EQ(s.menu->roomNum, 1);
  EXPECT_EQ(s.menu->tokens, 50);  // the paid room stays paid
  EXPECT_FALSE(s.player().enabled());
  for (SceneObject* panel : s.menu->panels) EXPECT_FALSE(panel->activeSelf()) << panel->name();
  for (SceneObject* icon : s.menu->icons) EXPECT_TRUE(icon->activeSelf()) << icon->name();
}

// The scene's dialog counts how often it was shown, so this also catches a second opening from one
// press.
TEST(MainMenuTest, RateUsNowOpensTheDialog) {
  RunScene s;
  s.Load();
  s.menu->RateUsNow();
  EXPECT_EQ(s.rateUs.shown, 1);
}

}  // namespace
}  // namespace rotunda
