// The room sequence: the order of rooms in a run, the turning, the copy of each room's values,
// the boss anchor's trigger, the hit force, and the rooms' own wall and remote values.
#include "game/run/room_man.h"

#include <gtest/gtest.h>

#include <string>

#include "game/run/room.h"
#include "run/run_scene.h"

namespace rotunda {
namespace {

using runtest::RunScene;
using runtest::RunSceneOptions;

// Every test builds its own RunScene, loads it, and then either calls RoomMan's methods directly
// or lets a frame run, and reads the outcome from public fields, animator triggers and the log.
// The rooms are named A, B, C in levels order, so an order of rooms can be compared as a string.
// The scene builder leaves RoomMan switched off, so tests of its per-frame work enable it after
// Load. Remote settings have to be attached before room B is first switched on, because that is
// when they are applied.
TEST(RoomManTest, ARunShowsTheOpeningRoomOnceThenCyclesThroughTheRest) {
  struct Case {
    int rooms;
    std::string expectedOrder;  // current room after the start and after each of five passes
  };
  // From A, five passes over three rooms give B, C, B, C, B: the wrap goes to index 1, not 0. With
  // two rooms B is the only room left to cycle through and follows itself.
  const Case cases[] = {{3, "ABCBCB"}, {2, "ABBBBB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rooms) + " rooms");
    RunScene s(RunSceneOptions{.rooms = c.rooms});
    s.Load();
    std::string order = s.roomMan->currentRoom->name();
    for (int pass = 0; pass < 5; ++pass) {
      s.roomMan->TransitionRoom();
      order += s.roomMan->currentRoom->name();
    }
    EXPECT_EQ(order, c.expectedOrder);
  }
}

TEST(RoomManTest, MovingOnSendsTheOldRoomOutAndTheNewOneInAndTakesItsValues) {
  // Three different speeds, so the 250 expected below can only have come from room B.
  RunScene s(RunSceneOptions{.roomSpeeds = {100, 250, 300}});
  s.Load();
  EXPECT_TRUE(s.log.Contains("Starting level 1"));
  // Load alone brings the opening room in. The room animators of this scene have no states or
  // transitions, so nothing consumes a trigger and it stays readable.
  EXPECT_TRUE(s.rooms[0]->GetComponent<Animator>()->IsTriggerSet("GoIn"));

  s.roomMan->TransitionRoom();

  Animator* leaving = s.rooms[0]->GetComponent<Animator>();
  Animator* coming = s.rooms[1]->GetComponent<Animator>();
  EXPECT_TRUE(leaving->IsTriggerSet("GoOut"));
  EXPECT_TRUE(coming->IsTriggerSet("GoIn"));
  EXPECT_EQ(s.ActiveRooms(), "AB");  // the leaving room waits for its animation to end
  EXPECT_EQ(s.roomMan->levelNum, 1);
  EXPECT_EQ(s.roomMan->speed, 250);
  // Rooms at odd indices are built counterclockwise and A is clockwise, so a direction that was
  // not copied would show.
  EXPECT_EQ(s.roomMan->direction, Direction::CounterClockWise);
  EXPECT_TRUE(s.log.Contains("Level: 0 Going out"));
  EXPECT_TRUE(s.log.Contains("Level: 1 Going In"));

  // Called by hand in place of the leaving clip's end, since the room animators have no clips
  // here.
  s.rooms[0]->GetComponent<Room>()->DisableMe();
  EXPECT_EQ(s.ActiveRooms(), "B");
}

TEST(RoomManTest, TheAssemblyTurnsAtTheRoomSpeedPlusFiftyPerBeatenBoss) {
  struct Case {
    const char* name;
    Direction direction;
    int speed;
    int bossesBeaten;
    bool dead;
    float expectedDegrees;  // after half a second
  };
  // The turn is the direction's sign x (speed + 50 per beaten boss) x seconds: (100 + 3 x 50) x
  // 0.5 = 125 degrees. Any direction value other than the two named ones leaves the rotation at 0.
  const Case cases[] = {
      {"counterclockwise turns positive", Direction::CounterClockWise, 100, 0, false, 50.0f},
      {"clockwise turns negative", Direction::ClockWise, 100, 0, false, -50.0f},
      {"three bosses make 100 turn at 250", Direction::CounterClockWise, 100, 3, false, 125.0f},
      {"another direction value turns nothing", static_cast<Direction>(2), 100, 0, false, 0.0f},
      {"a lost run stops the turning", Direction::ClockWise, 100, 0, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScene s;
    s.Load();
    // Without this nothing would turn in any case, and the two cases that expect 0 would pass for
    // the wrong reason.
    s.roomMan->SetEnabled(true);
    // Set after Load, so that nothing done at start-up can overwrite the case's values.
    s.roomMan->direction = c.direction;
    s.roomMan->speed = c.speed;
    s.menu->numOfDefeatedBosses = c.bossesBeaten;
    Player::isDead = c.dead;

    s.Frame(0.5f);

    EXPECT_NEAR(s.roomMan->gameObject()->localRotation(), c.expectedDegrees, 1e-3f);
  }
}

TEST(RoomManTest, ContinuingRestoresTheRoomsOwnSpeedAndDirectionAfterABossChangedThem) {
  RunScene s;
  s.Load();
  s.roomMan->TransitionRoom();
  // Both values differ from B's own 200 and counterclockwise, so a restore that missed either one
  // would fail.
  s.roomMan->speed = 20;
  s.roomMan->direction = Direction::ClockWise;
  s.roomMan->hasBoss = true;

  s.roomMan->ContinuePlaying();

  EXPECT_EQ(s.roomMan->speed, 200);
  EXPECT_EQ(s.roomMan->direction, Direction::CounterClockWise);
  EXPECT_FALSE(s.roomMan->hasBoss);
}

TEST(RoomManTest, TheTestSwitchMovesToTheNextRoomOnTheNextFrameAndClearsItself) {
  RunScene s;
  s.Load();
  s.roomMan->SetEnabled(true);
  // Setting the flag moves nothing by itself; the per-frame update reads it. Left set, it would
  // move the rooms on at every frame.
  s.roomMan->testBool = true;

  s.Frame();

  EXPECT_FALSE(s.roomMan->testBool);
  EXPECT_EQ(s.roomMan->currentRoom, s.rooms[1]);
}

TEST(RoomManTest, DisablingAllRoomsSwitchesEveryRoomOff) {
  RunScene s;
  s.Load();
  // Rooms that went out stay on until their DisableMe is called, so two passes leave all three on
  // and the call below has more than the current room to switch off.
  s.roomMan->TransitionRoom();
  s.roomMan->TransitionRoom();
  ASSERT_EQ(s.ActiveRooms(), "ABC");

  s.roomMan->DisableAllRooms();

  EXPECT_EQ(s.ActiveRooms(), "");
}

TEST(RoomManTest, MoveBossTriggersTheCurrentRoomsBossAnchor) {
  RunScene s;
  s.Load();
  s.roomMan->TransitionRoom();

  s.roomMan->MoveBoss();

  EXPECT_TRUE(s.rooms[1]
                  ->FindChild("Room/Door/BossPlace")
                  ->GetComponent<Animator>()
                  ->IsTriggerSet("MoveBoss"));
  EXPECT_FALSE(s.rooms[0]
                   ->FindChild("Room/Door/BossPlace")
                   ->GetComponent<Animator>()
                   ->IsTriggerSet("MoveBoss"));
}

TEST(RoomManTest, ABossRoomGetsAPooledBossAtItsAnchorsOriginWithScaleOne) {
  // Three bosses in the first pool make index 2 a valid draw that cannot be mistaken for a default
  // of 0.
  RunScene s(RunSceneOptions{.bossPoolSizes = {3, 2, 2, 2}});
  s.rooms[0]->GetComponent<Room>()->hasBoss = true;  // the opening room never gets one
  s.Load();
  // The pool makes its bosses in the first frame; without it there would be none to place.
  s.Frame();
  ASSERT_EQ(s.roomMan->boss, nullptr);
  // An odd placement of the holder: a boss that kept its world position, turn or size when it
  // changed parents would fail the checks for origin, 0 and scale 1.
  s.bossHolder->SetPosition({4.0f, -3.0f, 0.0f});
  s.bossHolder->SetRotation(30.0f);
  s.bossHolder->SetLocalScale({2.0f, 2.0f, 1.0f});

  Boss* boss = s.EnterBossRoom({0, 2, 2});

  ASSERT_EQ(boss, s.bossPool->pools[0].list[2]);
  SceneObject& placed = *boss->gameObject();
  EXPECT_EQ(placed.parent(), s.rooms[1]->FindChild("Room/Door/BossPlace"));
  EXPECT_EQ(placed.localPosition(), (Vec3{0, 0, 0}));
  EXPECT_EQ(placed.localRotation(), 0.0f);
  EXPECT_EQ(placed.localScale(), (Vec3{1, 1, 1}));
  EXPECT_TRUE(placed.activeInHierarchy());
  EXPECT_TRUE(s.roomMan->hasBoss);
  // The boss comes before the trace line of the room coming in.
  EXPECT_EQ(s.log.lines.back(), "Level: 1 Going In");

  // A room without a boss spawns none and keeps the last one named.
  s.roomMan->TransitionRoom();
  EXPECT_EQ(s.roomMan->boss, boss);
  EXPECT_FALSE(s.roomMan->hasBoss);
  EXPECT_EQ(placed.parent(), s.rooms[1]->FindChild("Room/Door/BossPlace"));
}

TEST(RoomManTest, MultiplyHitDamageDoublesTheHitForceOnlyOnAnEvenHitCount) {
  // Zero counts as even, so a player who has not hit yet is doubled too.
  for (const auto& [hitNum, expectedForce] : {std::pair{0, 2}, {1, 1}, {2, 2}, {3, 1}}) {
    SCOPED_TRACE("hitNum " + std::to_string(hitNum));
    // A new scene per count keeps one doubling from building on the one before.
    RunScene s;
    s.Load();
    s.player().hitNum = hitNum;

    s.roomMan->MultiplyHitDamage();

    EXPECT_EQ(s.player().hitForce, expectedForce);
  }
}

TEST(RoomManTest, ARoomDrawsOneOfFourWallTexturesForItsWholeOutlineBeforeItsFirstFrame) {
  RunScene s;
  s.Load();
  // Scripted after Load, so that draws made while loading cannot use it up.
  s.random.ints = {2};  // the next draw: room A's wall

  s.Frame();

  Room* room = s.rooms[0]->GetComponent<Room>();
  EXPECT_EQ(room->wallTextureIndex, 2);
  ASSERT_NE(room->roomSprite, nullptr);
  for (const SplineSprite::Point& point : room->roomSprite->points) EXPECT_EQ(point.spriteIndex, 2);
}

TEST(RoomManTest, RemoteSettingsOverwriteARoomAndMissingKeysMakeItStandStill) {
  struct Case {
    const char* name;
    bool remoteValues;
    int expectedSpeed;
    Direction expectedDirection;
    bool expectedBoss;
  };
  // A missing key does not mean "keep the room's own value": B is built with speed 200 and
  // counterclockwise, and still ends at 0 and clockwise.
  const Case cases[] = {
      {"remote values rule", true, 140, Direction::CounterClockWise, true},
      {"missing keys stand still, clockwise, no boss", false, 0, Direction::ClockWise, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScene s;
    auto* remote = s.rooms[1]->AddComponent<RoomRemoteSettings>();
    remote->speedKey = "room_b_speed";
    remote->directionKey = "room_b_direction";
    remote->hasBossKey = "room_b_boss";
    // Starts as the opposite of what is expected, so the check passes only if the remote settings
    // wrote the flag.
    s.rooms[1]->GetComponent<Room>()->hasBoss = !c.expectedBoss;
    if (c.remoteValues) {
      s.remote.Set("room_b_speed", 140);
      s.remote.Set("room_b_direction", 1);
      s.remote.Set("room_b_boss", true);
    }
    s.Load();

    s.roomMan->TransitionRoom();  // B's first switch-on applies the remote values first

    EXPECT_EQ(s.roomMan->speed, c.expectedSpeed);
    EXPECT_EQ(s.roomMan->direction, c.expectedDirection);
    EXPECT_EQ(s.roomMan->hasBoss, c.expectedBoss);
  }
}

}  // namespace
}  // namespace rotunda
