// Doors: the kind drawn at each switch-on, the damage table, the shown percentages, the fade, the
// break with its wait, the boss room, and a door standing again after a continue.
#include "game/combat/door.h"

#include <gtest/gtest.h>

#include <string>

#include "run/run_scene.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// One index runs through kKinds, kKindNames and, in the damage test, the table rows and the door
// lines, so all of them must keep this order.
constexpr DoorStrength kKinds[] = {DoorStrength::Fire, DoorStrength::Ice, DoorStrength::Grass,
                                   DoorStrength::Electrical, DoorStrength::Brick};
constexpr const char* kKindNames[] = {"Fire", "Ice", "Grass", "Electrical", "Brick"};

// A run in play in room A, its door of the given kind, the character of the given rarity.
struct DoorScene : RunScene {
  Door* door = nullptr;

  // The kind is written after StartGamePlay because a switch-on draws one of its own. Of the door
  // only strength changes here, so its picture stays that of the drawn kind.
  DoorScene(DoorStrength kind = DoorStrength::Fire,
            Player::PlayerType type = Player::PlayerType::Common, float maxHits = 3.0f) {
    Load();
    menu->StartGamePlay();
    door = &CurrentDoor();
    door->strength = kind;
    player().type = type;
    menu->maxHits = maxHits;
  }
  bool Broken() const { return !door->spriteRend->enabled(); }
};

TEST(DoorTest, EachSwitchOnDrawsAKindAndShowsItsPictureAndABackgroundOfItsKind) {
  RunScene s;
  s.Load();
  s.random.ints = {2, 1};  // room B's door: Grass, then the second grass background

  s.roomMan->TransitionRoom();

  const Door& door = *s.doors[1];
  EXPECT_EQ(door.strength, DoorStrength::Grass);
  EXPECT_EQ(door.spriteRend->sprite, "door-grass");
  EXPECT_EQ(s.background->sprite, "Rare-bg1");  // door kind 2's set is in pool record 2
  EXPECT_TRUE(door.spriteRend->enabled());
  EXPECT_EQ(door.spriteRend->color, (Color{1, 1, 1, 1}));
  EXPECT_TRUE(door.GetComponent<BoxCollider2D>()->enabled());
  EXPECT_TRUE(s.log.Contains("Door Type: Grass"));
  EXPECT_TRUE(s.log.Contains("Sprite: door-grass"));
}

// Each entry is the damage of one contact, in general doubled at hit force 2: common against fire
// goes from 0.5 to 1, legendary against ice from 2 to 4.
TEST(DoorTest, TheDamageOfAContactFollowsTheTableOfDoorKindAndRarityScaledByTheHitForce) {
  // Rows: door kinds; columns: Legendary, Common, Rare, Epic, Secret.
  const float forceOne[5][5] = {{1, 0.5f, 0.5f, 1, 1},
                                {2, 1, 1, 2, 1},
                                {2, 1, 1, 1, 1},
                                {1, 0.5f, 1, 1, 2},
                                {1, 1, 1, 0.5f, 1}};
  // The fire row's legendary, epic and secret entries are not raised by the hit force.
  const float forceTwo[5][5] = {
      {1, 1, 1, 1, 1}, {4, 2, 2, 4, 2}, {4, 2, 2, 2, 2}, {2, 1, 2, 2, 4}, {2, 2, 2, 1, 2}};
  const char* doorLines[] = {"Fire Door", "Ice Door", "Grass Door", "Electric Door", "Brick Door"};
  DoorScene s;
  for (int hitForce : {1, 2}) {
    const auto& expected = hitForce == 1 ? forceOne : forceTwo;
    s.player().hitForce = hitForce;
    for (int k = 0; k < 5; ++k) {
      s.door->strength = kKinds[k];
      for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(std::string(kKindNames[k]) + " door, rarity " + std::to_string(type) +
                     ", hit force " + std::to_string(hitForce));
        s.player().type = static_cast<Player::PlayerType>(type);
        EXPECT_EQ(s.door->DamageFactor(), expected[k][type]);
        EXPECT_EQ(s.log.lines.back(), doorLines[k]);
      }
    }
  }
  // A value outside the enum gives the bare 1. The loops above end with hit force 2, so this also
  // shows that the fallback is not scaled.
  s.door->strength = static_cast<DoorStrength>(9);
  EXPECT_EQ(s.door->DamageFactor(), 1.0f);
}

// The percentage is the share of one contact, rounded up, and so stays the same from contact to
// contact: 0.5 of 3 is 16.7 and shows 17%, 1 of 3.5 is 28.6 and shows 29%. The break compares the
// sum cut to whole points: after seven contacts of 0.5 the sum 3.5 counts as 3, below the target
// of 3.5, and the eighth makes it 4.
TEST(DoorTest, ContactsShowTheirShareOfTheTargetAndTheDoorBreaksWhenWholePointsReachIt) {
  struct Case {
    const char* name;
    Player::PlayerType type;
    DoorStrength kind;
    float maxHits;
    int contactsToBreak;
    const char* shownPercent;
  };
  const Case cases[] = {
      {"common against fire, target 3", Player::PlayerType::Common, DoorStrength::Fire, 3.0f, 6,
       "17%"},
      {"common against ice, target 3", Player::PlayerType::Common, DoorStrength::Ice, 3.0f, 3,
       "34%"},
      {"legendary against ice, target 3", Player::PlayerType::Legendary, DoorStrength::Ice, 3.0f, 2,
       "67%"},
      {"3.5 does not break a target of 3.5, 4 does", Player::PlayerType::Common, DoorStrength::Fire,
       3.5f, 8, "15%"},
      {"3 does not break a target of 3.5, 4 does", Player::PlayerType::Common, DoorStrength::Ice,
       3.5f, 4, "29%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorScene s(c.kind, c.type, c.maxHits);
    for (int contact = 1; contact < c.contactsToBreak; ++contact) {
      s.HitDoor(*s.door);
      EXPECT_EQ(s.hitText->text, c.shownPercent) << "contact " << contact;
    }
    EXPECT_FALSE(s.Broken());
    EXPECT_FALSE(s.menu->isPlayerWon);
    EXPECT_TRUE(s.shakes.shakes.empty());

    s.HitDoor(*s.door);

    EXPECT_TRUE(s.Broken());
    EXPECT_FALSE(s.door->GetComponent<BoxCollider2D>()->enabled());
    EXPECT_EQ(s.hitText->text, "Perfect!");
    EXPECT_TRUE(s.menu->isPlayerWon);
    EXPECT_TRUE(Player::isDestroyDoor);
    ASSERT_EQ(s.shakes.shakes.size(), 1u);
    EXPECT_EQ(s.shakes.shakes[0].magnitude, runtest::kHardShake.magnitude);
  }
}

TEST(DoorTest, EachContactPlaysTheKindsSoundMovesTheHitTextAndFadesTheDoor) {
  DoorScene s(DoorStrength::Fire, Player::PlayerType::Common, 3.0f);
  // Placed elsewhere so that the move made by the contact shows; a text already at (0, 0, -3)
  // would pass the check without one.
  s.hitText->gameObject()->SetPosition({2.0f, 2.0f, 0.0f});

  s.HitDoor(*s.door);

  EXPECT_EQ(s.menu->hits, 0.5f);
  EXPECT_EQ(s.sfx->calls, (std::vector<std::string>{"Stop", "OneShot:fire@1"}));
  EXPECT_EQ(s.hitText->gameObject()->position(), (Vec3{0, 0, -3}));
  EXPECT_TRUE(s.hitAnimator->IsTriggerSet("startHitting"));
  // The opacity is the share of points still missing: (3 - 0.5) / 3 = 0.8333, which is also the
  // number written to the log.
  EXPECT_FLOAT_EQ(s.door->spriteRend->color.a, 2.5f / 3.0f);
  EXPECT_TRUE(s.log.Contains("0.833333"));
}

TEST(DoorTest, AContactByAnythingButThePlayerChangesNothing) {
  DoorScene s;
  SceneObject* wall = s.scene.CreateObject("Wall");
  wall->SetTag("Wall");

  s.door->OnCollisionEnter2D({wall, nullptr});

  EXPECT_EQ(s.menu->hits, 0.0f);
  EXPECT_TRUE(s.sfx->calls.empty());
  EXPECT_EQ(s.hitText->text, "");
  EXPECT_EQ(s.door->spriteRend->color, (Color{1, 1, 1, 1}));
}

// The wait is 2.5 / 5 = 0.5 s, so a frame of 0.45 s leaves the room unpassed and another 0.05 s
// ends it. stateTime_ is set before the contacts because the wait begins with the breaking one.
TEST(DoorTest, ABrokenDoorPassesTheRoomAfterTheHitTextsNormalizedTimeOverFive) {
  DoorScene s(DoorStrength::Ice, Player::PlayerType::Legendary, 3.0f);
  s.hitAnimator->stateTime_ = 2.5f;  // normalized time 2.5 of a one-second clip: a 0.5 s wait
  s.HitDoor(*s.door);
  s.HitDoor(*s.door);
  ASSERT_TRUE(s.Broken());

  s.Frame(0.45f);
  EXPECT_EQ(s.menu->roomNum, 1);
  EXPECT_FALSE(s.log.Contains("passed"));

  s.Frame(0.05f);
  EXPECT_EQ(s.menu->roomNum, 2);
  EXPECT_EQ(s.menu->tokens, 40);
  EXPECT_EQ(s.roomMan->currentRoom, s.rooms[1]);
  EXPECT_FALSE(s.menu->isPlayerWon);
}

TEST(DoorTest, InABossRoomTheBrokenDoorStartsTheBossFightInsteadOfPassingTheRoom) {
  DoorScene s(DoorStrength::Ice, Player::PlayerType::Legendary, 3.0f);
  // No boss is brought in: the flag alone sends the broken door to the fight instead of the next
  // room.
  s.roomMan->hasBoss = true;
  s.HitDoor(*s.door);
  s.HitDoor(*s.door);

  s.Frame();

  EXPECT_TRUE(s.log.Contains("Starting boss"));
  EXPECT_FALSE(s.log.Contains("passed"));
  // The door and the boss count their contacts in the same hits, so the door's 4 points are
  // cleared; otherwise the boss would start the fight with them against it.
  EXPECT_EQ(s.menu->hits, 0.0f);
  EXPECT_FALSE(s.menu->isPlayerWon);
  EXPECT_TRUE(s.menu->fightBoss);
  EXPECT_EQ(s.menu->roomNum, 1);
  EXPECT_TRUE(s.rooms[0]
                  ->FindChild("Room/Door/BossPlace")
                  ->GetComponent<Animator>()
                  ->IsTriggerSet("MoveBoss"));
}

TEST(DoorTest, TheBrokenDoorOfABossRoomRunsTheBossBehaviourUntilTheRoomGoesOff) {
  RunScene s(runtest::RunSceneOptions{.bossPoolSizes = {3, 2, 2, 2}});
  s.Load();
  s.menu->StartGamePlay();
  s.Frame();
  Boss* boss = s.EnterBossRoom({0, 0, 0});  // the speed behaviour
  ASSERT_NE(boss, nullptr);
  s.Frame();
  Door& door = *s.doors[1];
  // Ice against legendary gives 2 points a contact, so two contacts are enough whichever kind was
  // drawn for room B.
  door.strength = DoorStrength::Ice;
  s.player().type = Player::PlayerType::Legendary;
  s.HitDoor(door);
  s.HitDoor(door);

  s.Frame();

  EXPECT_TRUE(s.log.Contains("Starting behaviour"));
  EXPECT_EQ(s.roomMan->speed, 100);  // room B's 200 dropped at once
  ASSERT_TRUE(s.scene.IsRoutineRunning(boss->behaviourRoutine));

  // The boss hangs under the room, so switching the room off takes it off too, and its behaviour
  // routine must end with it; a loop left running would go on changing the speed in later rooms.
  s.rooms[1]->SetActive(false);

  EXPECT_FALSE(s.scene.IsRoutineRunning(boss->behaviourRoutine));
}

TEST(DoorTest, AContinueAfterALostRunDrawsANewKindAndTheDoorStandsWholeAgain) {
  DoorScene s(DoorStrength::Fire, Player::PlayerType::Common, 3.0f);
  s.HitDoor(*s.door);
  // Set by hand, next to the fade left by the contact above, as a state that the next switch-on
  // has to undo.
  s.door->GetComponent<BoxCollider2D>()->isTrigger = true;
  s.PlayerTouches("Wall");
  // The lost run has switched the room off by the end of this half second. That matters because
  // the kind is drawn at switch-on: ContinuePlay brings the room back and uses up the two integers
  // scripted below.
  s.Frame(0.5f);
  ASSERT_EQ(s.ActiveRooms(), "");
  s.random.ints = {3, 0};  // electrical, then its first background

  Player::ContinuePlay();

  EXPECT_EQ(s.door->strength, DoorStrength::Electrical);
  EXPECT_EQ(s.door->spriteRend->sprite, "door-electric");
  EXPECT_EQ(s.background->sprite, "Epic-bg0");
  EXPECT_EQ(s.door->spriteRend->color, (Color{1, 1, 1, 1}));
  EXPECT_FALSE(s.door->GetComponent<BoxCollider2D>()->isTrigger);
}

}  // namespace
}  // namespace rotunda
