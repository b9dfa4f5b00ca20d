// Bosses: the behaviour drawn at switch-on, the behaviour loop of a fight, the damage table, the
// contacts with their shown share, the win with its wait and reward, the mission screen at the
// fifth distinct boss, and a boss room continued after a lost run.
#include "game/combat/boss.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run/run_scene.h"

namespace rotunda {
namespace {

using runtest::RunScene;
using runtest::RunSceneOptions;

// A run in play that has moved on to room B, a boss room whose boss came from the common pool.
struct BossScene : RunScene {
  Boss* boss = nullptr;
  Door* door = nullptr;  // room B's door, which hosts the fight

  explicit BossScene(int behaviour = 2) : RunScene(RunSceneOptions{.bossPoolSizes = {3, 2, 2, 2}}) {
    Load();
    menu->StartGamePlay();
    Frame();  // the pool makes its bosses
    boss = EnterBossRoom({0, 1, behaviour});
    door = doors[1];
    Frame();  // room B's first frame: its wall draws a texture
  }
  bool Beaten() const { return !boss->GetComponent<SpriteRenderer>()->enabled(); }
};

TEST(BossTest, EachSwitchOnDrawsABehaviourOfZeroToTwoAndWritesIt) {
  for (int drawn : {0, 1, 2}) {
    SCOPED_TRACE("drawn " + std::to_string(drawn));
    BossScene s(drawn);

    EXPECT_EQ(static_cast<int>(s.boss->behaviour), drawn);
    EXPECT_TRUE(s.log.Contains("Behaviour: " + std::to_string(drawn)));
  }
}

TEST(BossTest, TheFightsBehaviourChangesTheRoomAtOnceAndThenAfterEachDrawnWait) {
  using Turning = std::pair<int, Direction>;  // speed, direction
  constexpr Direction kCw = Direction::ClockWise;
  constexpr Direction kCcw = Direction::CounterClockWise;
  struct Case {
    const char* name;
    int behaviour;
    Turning room;                   // the room's turning when the fight starts
    std::vector<Turning> expected;  // at the start, after the first wait, after the second
  };
  const Case cases[] = {
      {"speed 100 alternates with 150", 0, {100, kCw}, {{150, kCw}, {100, kCw}, {150, kCw}}},
      {"another speed drops to 100 first", 0, {200, kCw}, {{100, kCw}, {150, kCw}, {100, kCw}}},
      {"the direction flips", 1, {200, kCw}, {{200, kCcw}, {200, kCw}, {200, kCcw}}},
      {"a behaviour of 2 changes nothing", 2, {200, kCcw}, {{200, kCcw}, {200, kCcw}, {200, kCcw}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BossScene s(c.behaviour);
    s.roomMan->speed = c.room.first;
    s.roomMan->direction = c.room.second;
    s.random.ints = {5, 7, 6};  // the waits, drawn after each change

    s.door->StartBossFighting();

    EXPECT_TRUE(s.log.Contains("Starting behaviour"));
    EXPECT_FALSE(s.boss->door->spriteRend->enabled());
    EXPECT_FALSE(s.boss->door->GetComponent<BoxCollider2D>()->enabled());
    const float waits[] = {5.0f, 7.0f};
    for (std::size_t change = 0; change < c.expected.size(); ++change) {
      SCOPED_TRACE("change " + std::to_string(change));
      if (change > 0) {
        s.Frame(waits[change - 1] - 0.1f);
        EXPECT_EQ(Turning(s.roomMan->speed, s.roomMan->direction), c.expected[change - 1]);
        s.Frame(0.1f);
      }
      EXPECT_EQ(Turning(s.roomMan->speed, s.roomMan->direction), c.expected[change]);
    }
  }
}

TEST(BossTest, ADirectionChangeWritesTheOldAndTheNewDirection) {
  BossScene s(1);
  s.roomMan->direction = Direction::ClockWise;

  s.boss->AlterRoomDirection();

  const std::vector<std::string> tail(s.log.lines.end() - 2, s.log.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Changing direction from ClockWise",
                                            "Now it is: CounterClockWise"}));
}

TEST(BossTest, TheDamageOfAContactFollowsTheTableOfElementAndRarityScaledByTheHitForce) {
  // Rows: Ice, Grass, Electrical, Brick; columns: Legendary, Common, Rare, Epic, Secret.
  const float table[4][5] = {
      {2, 1, 1, 2, 1}, {2, 1, 1, 1, 1}, {1, 0.5f, 1, 1, 2}, {1, 1, 1, 0.5f, 1}};
  BossScene s;
  for (int hitForce : {1, 2}) {
    s.player().hitForce = hitForce;
    for (int element = 0; element < 4; ++element) {
      s.boss->strength = static_cast<BossStrength>(element);
      for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE("element " + std::to_string(element) + ", rarity " + std::to_string(type) +
                     ", hit force " + std::to_string(hitForce));
        s.player().type = static_cast<Player::PlayerType>(type);
        EXPECT_EQ(s.boss->DamageFactor(), table[element][type] * hitForce);
      }
    }
  }
  s.boss->strength = static_cast<BossStrength>(7);
  EXPECT_EQ(s.boss->DamageFactor(), 1.0f);
}

TEST(BossTest, AContactAddsDamagePlaysTheElementsSoundAndShowsTheShareAtTheBoss) {
  BossScene s;
  s.door->StartBossFighting();
  s.boss->gameObject()->SetPosition({1.5f, -2.0f, 0.0f});
  s.menu->isBossLevel = true;

  s.HitBoss(*s.boss);

  EXPECT_EQ(s.menu->hits, 1.0f);  // a common character against an ice boss
  EXPECT_EQ(s.sfx->calls, (std::vector<std::string>{"Stop", "OneShot:ice@1"}));
  EXPECT_EQ(s.hitText->text, "34%");
  const Vec3 shownAt = s.hitText->gameObject()->position();
  EXPECT_NEAR(shownAt.x, 1.5f, 1e-4f);
  EXPECT_NEAR(shownAt.y, -2.0f, 1e-4f);
  EXPECT_EQ(shownAt.z, -3.0f);
  EXPECT_TRUE(s.hitAnimator->IsTriggerSet("startHitting"));
  EXPECT_FALSE(s.menu->isBossLevel);
  EXPECT_FALSE(s.Beaten());
}

TEST(BossTest, AContactByAnythingButThePlayerChangesNothing) {
  BossScene s;
  SceneObject* wall = s.scene.CreateObject("Wall");
  wall->SetTag("Wall");

  s.boss->OnCollisionEnter2D({wall, nullptr});

  EXPECT_EQ(s.menu->hits, 0.0f);
  EXPECT_TRUE(s.sfx->calls.empty());
  EXPECT_EQ(s.hitText->text, "");
}

TEST(BossTest, TheBossIsBeatenWhenWholePointsReachTheTargetAndThenTheRoomIsPassed) {
  struct Case {
    const char* name;
    Player::PlayerType type;
    float maxHits;
    int contactsToWin;
    const char* shownPercent;
  };
  const Case cases[] = {
      {"legendary against ice, target 3", Player::PlayerType::Legendary, 3.0f, 2, "67%"},
      {"3 points do not beat a target of 3.5, 4 do", Player::PlayerType::Common, 3.5f, 4, "29%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BossScene s(0);
    s.player().type = c.type;
    s.door->StartBossFighting();
    s.menu->maxHits = c.maxHits;
    s.hitAnimator->stateTime_ = 2.5f;  // normalized time 2.5 of a one-second clip: a 0.5 s wait
    for (int contact = 1; contact < c.contactsToWin; ++contact) {
      s.HitBoss(*s.boss);
      EXPECT_EQ(s.hitText->text, c.shownPercent) << "contact " << contact;
    }
    EXPECT_FALSE(s.Beaten());
    EXPECT_FALSE(s.menu->isPlayerWon);
    EXPECT_TRUE(s.shakes.shakes.empty());

    s.HitBoss(*s.boss);

    EXPECT_TRUE(s.Beaten());
    EXPECT_FALSE(s.boss->GetComponent<BoxCollider2D>()->enabled());
    EXPECT_EQ(s.hitText->text, "Perfect!");
    EXPECT_TRUE(s.menu->isPlayerWon);
    ASSERT_EQ(s.shakes.shakes.size(), 1u);
    EXPECT_EQ(s.shakes.shakes[0].magnitude, runtest::kHardShake.magnitude);

    s.Frame(0.45f);
    EXPECT_EQ(s.menu->roomNum, 1);
    s.Frame(0.05f);
    EXPECT_EQ(s.menu->roomNum, 2);
    EXPECT_EQ(s.menu->tokens, 40 + 50 + 100);
    EXPECT_EQ(s.roomMan->currentRoom, s.rooms[2]);
    EXPECT_FALSE(s.boss->gameObject()->activeSelf());
    EXPECT_TRUE(s.screens[1]->activeSelf());
  }
}

TEST(BossTest, ABeatenBossLeavesTheRoomCounterclockwiseAt100AndPaysItsRewardAnd100) {
  BossScene s(0);
  s.door->StartBossFighting();
  s.roomMan->speed = 150;
  s.roomMan->direction = Direction::ClockWise;
  s.menu->tokens = 10;

  s.boss->PassBossLevel();

  EXPECT_EQ(s.roomMan->direction, Direction::CounterClockWise);
  EXPECT_EQ(s.roomMan->speed, 100);
  EXPECT_EQ(s.menu->tokens, 10 + 50 + 100);
  EXPECT_EQ(s.roomMan->NumberOfPassedBosses, 1);
  EXPECT_FALSE(s.menu->fightBoss);
  EXPECT_TRUE(s.screens[1]->activeSelf());
  EXPECT_FALSE(s.screens[2]->activeSelf());

  // The behaviour loop has ended: its next change would have set 150 at the fifth second.
  s.Frame(8.0f);
  EXPECT_EQ(s.roomMan->speed, 100);
  EXPECT_FALSE(s.scene.IsRoutineRunning(s.boss->behaviourRoutine));
}

TEST(BossTest, TheMissionScreenOpensWithTheWinningScreenAtFiveNineThirteenTwentyOneAndTwentyNine) {
  struct Case {
    int beatenBefore;  // distinct bosses in bossIDs before this one
    bool known;        // this boss is one of them
    bool expectedMission;
  };
  const Case cases[] = {{3, false, false}, {4, false, true}, {5, true, true},    {5, false, false},
                        {8, false, true},  {9, true, true},  {10, false, false}, {12, false, true},
                        {20, false, true}, {28, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.beatenBefore) +
                 (c.known ? " known, this one among them" : " known, and a new one"));
    BossScene s;
    std::vector<int>& ids = s.bossPool->bossIDs;
    for (int k = 0; k < c.beatenBefore; ++k) ids.push_back(100 + k);
    if (c.known) ids.back() = s.boss->id;

    s.menu->PassLevel();

    EXPECT_EQ(ids.size(), static_cast<std::size_t>(c.beatenBefore + (c.known ? 0 : 1)));
    EXPECT_TRUE(s.screens[1]->activeSelf());
    EXPECT_EQ(s.screens[2]->activeSelf(), c.expectedMission);
  }
}

TEST(BossTest, ALostFightEndsItsLoopAndAContinueBringsTheBossBackWithANewBehaviour) {
  BossScene s(0);
  s.door->StartBossFighting();
  ASSERT_EQ(s.roomMan->speed, 100);  // room B's 200 dropped to 100
  s.PlayerTouches("Wall");
  s.Frame(0.5f);
  ASSERT_EQ(s.ActiveRooms(), "");
  EXPECT_FALSE(s.scene.IsRoutineRunning(s.boss->behaviourRoutine));
  EXPECT_EQ(s.boss->gameObject()->parent()->name(), "BossPlace");  // left at its anchor
  s.random.ints = {3, 0, 1};  // the door: electrical, its first background; the boss: direction

  Player::ContinuePlay();
  s.roomMan->ContinuePlaying();

  EXPECT_EQ(s.boss->behaviour, Boss::BossBehaviours::Direction);
  EXPECT_TRUE(s.door->spriteRend->enabled());  // the door must be broken again
  s.Frame(6.0f);
  EXPECT_EQ(s.roomMan->speed, 200);  // nothing changes the room until the fight starts again
}

TEST(BossTest, ABossBeatenBeforeComesUpWholeAgain) {
  BossScene s;
  Boss* first = s.boss;
  s.door->StartBossFighting();
  s.menu->maxHits = 1.0f;
  s.HitBoss(*s.boss);
  s.Frame();
  ASSERT_FALSE(first->gameObject()->activeSelf());

  s.rooms[1]->GetComponent<Room>()->DisableMe();  // the end of B's leaving animation
  s.random.ints = {0, 0, 0, 1, 2};                // B's door again, then the same common boss
  s.roomMan->TransitionRoom();                    // from C back to B

  ASSERT_EQ(s.roomMan->boss, first);
  EXPECT_TRUE(first->GetComponent<SpriteRenderer>()->enabled());
  EXPECT_TRUE(first->GetComponent<BoxCollider2D>()->enabled());
}

}  // namespace
}  // namespace rotunda
