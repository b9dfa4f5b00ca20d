// The player controller: taps, shots, turning in place, contacts with doors, bosses and walls,
// the delayed loss and the continue.
#include "game/combat/player.h"

#include <gtest/gtest.h>

#include "run/run_scene.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// A frame of this length carries one physics step of 0.02 s, which the 2-degree turns expected
// further down depend on.
constexpr float kStep = Scene::kFixedDeltaTime;

// A run in play with the character at rest, its first frame (and Start) done.
struct PlayingScene : RunScene {
  // The frame comes last so that Start is already behind every test, and the fields a test sets
  // afterwards meet only the updates it runs itself.
  PlayingScene() {
    Load();
    menu->StartGamePlay();
    Frame(kStep);
  }
  // Within a frame the physics step comes before the tap is recorded, so after this call isClicked
  // is still true and the shot waits for the next frame. The pointer is lifted at the end so that
  // this next frame does not record a second tap.
  void Tap() {
    input.down = true;
    Frame(kStep);  // the frame records the tap
    input.down = false;
  }
};

TEST(PlayerTest, ATapIsRecordedOnlyWhenNothingBlocksIt) {
  struct Case {
    const char* name;
    bool background;
    bool won;
    bool shooting;
    bool pointerDown;
    bool expectedClicked;
  };
  // Each blocking flag is set alone with the pointer down, so a failing row points at the one
  // condition that was not honoured.
  const Case cases[] = {
      {"a tap in play is recorded", false, false, false, true, true},
      {"no pointer, no tap", false, false, false, false, false},
      {"behind the menu or lose screen it is dropped", true, false, false, true, false},
      {"after a broken door it is dropped", false, true, false, true, false},
      {"during a shot it is dropped", false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayingScene s;
    s.menu->isGameInBackground = c.background;
    s.menu->isPlayerWon = c.won;
    // isShooting belongs to the class and not to this scene's player, so every row sets it, false
    // included, rather than rely on what the row before left.
    Player::isShooting = c.shooting;
    s.input.down = c.pointerDown;

    // Update is called alone because a whole frame would also run a physics step, and that step
    // consumes a recorded tap.
    s.player().Update();

    EXPECT_EQ(s.player().isClicked, c.expectedClicked);
  }
}

TEST(PlayerTest, TheNextPhysicsStepAfterATapPushesAlongTheFacingDirectionAndPlaysTheShot) {
  PlayingScene s;
  Player& player = s.player();
  player.gameObject()->SetRotation(90.0f);  // facing up
  player.shootingSpeed = 12;

  // The tap is set by hand and the step called directly, so no whole frame passes between the push
  // and the reading of pendingForce_. At 90 degrees the facing direction is (cos 90, sin 90) = (0,
  // 1), which times 12 gives (0, 12); the tolerance absorbs the float error of the cosine.
  player.isClicked = true;
  player.FixedUpdate();

  EXPECT_NEAR(player.body2D->pendingForce_.x, 0.0f, 1e-4f);
  EXPECT_NEAR(player.body2D->pendingForce_.y, 12.0f, 1e-4f);
  EXPECT_TRUE(Player::isShooting);
  EXPECT_FALSE(player.isClicked);
  EXPECT_EQ(s.sfx->sounded, (std::vector<std::string>{"shot"}));
  EXPECT_EQ(player.gameObject()->rotation(), 90.0f);  // the shot step does not turn
}

TEST(PlayerTest, ATapDuringAShotIsDroppedAndTheNextTapAfterTheReturnShoots) {
  PlayingScene s;
  Player& player = s.player();
  s.Tap();
  s.Frame(kStep);  // the physics step shoots
  ASSERT_TRUE(Player::isShooting);
  // The speed is set by hand so that the flight does not hang on how the shot's force turns into
  // velocity.
  player.body2D->SetVelocity({0.0f, 5.0f});  // flying

  s.Tap();
  EXPECT_FALSE(player.isClicked);

  // The contact only marks the hit; the physics step of the following frame moves the character to
  // the centre and ends the shot, which is why a frame must pass before the checks.
  s.PlayerTouches("Door");
  s.Frame(kStep);  // brought back to the centre
  EXPECT_FALSE(Player::isShooting);
  EXPECT_EQ(player.gameObject()->position(), (Vec3{0, 0, 0}));

  s.Tap();
  EXPECT_TRUE(player.isClicked);
}

TEST(PlayerTest, AtRestTheCharacterTurnsInPlaceEachPhysicsStep) {
  struct Case {
    const char* name;
    Direction direction;
    Vec2 velocity;
    float expectedDegrees;  // after one step of 0.02 s at 100 degrees per second
  };
  // Positive degrees run counterclockwise: 100 degrees per second over 0.02 s is 2 degrees,
  // negated for clockwise. The value 5 names neither direction, and the last row differs from the
  // first only in its velocity, so it shows that movement alone stops the turn.
  const Case cases[] = {
      {"clockwise turns 2 degrees clockwise", Direction::ClockWise, {0, 0}, -2.0f},
      {"counterclockwise turns 2 degrees counterclockwise",
       Direction::CounterClockWise,
       {0, 0},
       2.0f},
      {"another direction value does not turn", static_cast<Direction>(5), {0, 0}, 0.0f},
      {"a flying character keeps its heading", Direction::ClockWise, {1, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayingScene s;
    Player& player = s.player();
    player.direction = c.direction;
    player.playerSpeed = 100;
    player.gameObject()->SetRotation(0.0f);
    player.body2D->SetVelocity(c.velocity);

    s.Frame(kStep);

    EXPECT_NEAR(player.gameObject()->rotation(), c.expectedDegrees, 1e-4f);
  }
}

TEST(PlayerTest, ADoorOrBossContactCountsAHitShakesTheCameraAndVibratesOnlyWhenSwitchedOn) {
  struct Case {
    const char* tag;
    bool vibrationsOn;
    int expectedVibrations;
  };
  const Case cases[] = {
      {"Door", true, 1}, {"Door", false, 0}, {"Boss", true, 1}, {"Boss", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + (c.vibrationsOn ? ", vibrations on" : ", vibrations off"));
    PlayingScene s;
    s.settings->vibrations->SetIsOnWithoutNotify(c.vibrationsOn);

    s.PlayerTouches(c.tag);

    EXPECT_EQ(s.haptics.vibrations, c.expectedVibrations);
    // The size is asserted first because the lines below index the list. The shake is expected in
    // the rows with vibrations off too, so the switch must govern the vibration alone.
    ASSERT_EQ(s.shakes.shakes.size(), 1u);
    EXPECT_EQ(s.shakes.shakes[0].magnitude, runtest::kSoftShake.magnitude);
    EXPECT_EQ(s.shakes.shakes[0].fadeOutTime, runtest::kSoftShake.fadeOutTime);
    EXPECT_TRUE(Player::isHitted);
    EXPECT_EQ(s.player().hitNum, 1);
  }
}

TEST(PlayerTest, AContactWithAnythingElseChangesNothing) {
  PlayingScene s;
  s.PlayerTouches("Untagged");
  EXPECT_EQ(s.haptics.vibrations, 0);
  EXPECT_TRUE(s.shakes.shakes.empty());
  EXPECT_FALSE(Player::isHitted);
  EXPECT_EQ(s.player().hitNum, 0);
  // A run starts with one life, which the next test relies on: a single wall contact there takes
  // lives from 1 to 0.
  EXPECT_EQ(s.player().lives, 1);
}

TEST(PlayerTest, TheLastLifeLostStopsAtOnceAndShowsTheLoseScreenHalfASecondLater) {
  PlayingScene s;
  Player& player = s.player();
  player.body2D->SetVelocity({0.0f, 6.0f});

  s.PlayerTouches("Wall");

  EXPECT_TRUE(Player::isDead);
  EXPECT_EQ(player.lives, 0);
  EXPECT_EQ(player.body2D->velocity(), (Vec2{0, 0}));
  // The two frames bracket the delay: at 0.45 s the room is still active and the lose screen
  // hidden, and at 0.45 + 0.05 = 0.5 s both have switched.
  s.Frame(0.45f);
  EXPECT_FALSE(s.screens[0]->activeSelf());
  EXPECT_EQ(s.ActiveRooms(), "A");
  s.Frame(0.05f);
  EXPECT_TRUE(s.screens[0]->activeSelf());
  EXPECT_EQ(s.ActiveRooms(), "");
}

TEST(PlayerTest, ADeadCharacterIgnoresItsPhysicsSteps) {
  PlayingScene s;
  Player& player = s.player();
  Player::isDead = true;
  // A tap and a hit are both left pending, with the character off centre, so a step that got past
  // the dead check would show as a push, a cleared tap or a move to the centre.
  player.isClicked = true;
  Player::isHitted = true;
  player.gameObject()->SetPosition({1.0f, 1.0f, 0.0f});

  player.FixedUpdate();

  EXPECT_TRUE(player.isClicked);
  EXPECT_EQ(player.body2D->pendingForce_, (Vec2{0, 0}));
  EXPECT_EQ(player.gameObject()->position(), (Vec3{1, 1, 0}));
}

TEST(PlayerTest, ASurvivedWallContactBringsTheCharacterBackWithoutALoss) {
  PlayingScene s;
  Player& player = s.player();
  player.lives = 2;
  player.gameObject()->SetPosition({0.0f, 3.0f, 0.0f});

  s.PlayerTouches("Wall");
  s.Frame(kStep);
  // The wait of 0.6 s outlasts the half-second delay, so a loss wrongly scheduled by the contact
  // would have shown its screen by now.
  s.Frame(0.6f);

  EXPECT_EQ(player.lives, 1);
  EXPECT_FALSE(Player::isDead);
  EXPECT_EQ(player.gameObject()->position(), (Vec3{0, 0, 0}));
  EXPECT_FALSE(s.screens[0]->activeSelf());
  EXPECT_EQ(player.hitNum, 0);
}

TEST(PlayerTest, AContinueRecentresTheCharacterButRestoresNoLifeSoTheNextWallLosesAtOnce) {
  PlayingScene s;
  Player& player = s.player();
  player.gameObject()->SetPosition({0.0f, 3.5f, 0.0f});
  s.PlayerTouches("Wall");
  s.Frame(0.5f);
  ASSERT_TRUE(s.screens[0]->activeSelf());

  Player::ContinuePlay();

  EXPECT_FALSE(s.screens[0]->activeSelf());
  EXPECT_EQ(s.ActiveRooms(), "A");
  EXPECT_TRUE(s.rooms[0]->GetComponent<Animator>()->IsTriggerSet("GoIn"));
  EXPECT_FALSE(Player::isDead);
  // The continue leaves the hit mark set on purpose of the recentring: the next physics step sees
  // it, moves the character and clears it. isDead must be false by then, since a dead character
  // ignores its steps.
  EXPECT_TRUE(Player::isHitted);
  s.Frame(kStep);
  EXPECT_EQ(player.gameObject()->position(), (Vec3{0, 0, 0}));  // at rest, and still brought back
  EXPECT_FALSE(Player::isHitted);

  EXPECT_EQ(player.lives, 0);
  // This contact starts from 0 lives, so a loss check that matched only the change from 1 to 0
  // would miss it.
  s.PlayerTouches("Wall");
  EXPECT_TRUE(Player::isDead);
}

}  // namespace
}  // namespace rotunda
