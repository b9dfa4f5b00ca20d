// The physics world: walls and boxes stop a launched body, contacts reach both sides once, forces
// last one step, switched-off colliders sit out, bodies follow their objects, triggers sense.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics_world.h"
#include "platform/log.h"

namespace rotunda {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

constexpr float kStep = Scene::kFixedDeltaTime;

// Records "<object>.Collision:<other's tag>" and "<object>.Trigger:<other's tag>".
class ContactProbe : public Component {
 public:
  explicit ContactProbe(std::vector<std::string>* calls) : calls_(calls) {}
  std::function<void()> onContact;  // runs after the record

  void OnCollisionEnter2D(const Collision2D& c) override { Record(".Collision:", c); }
  void OnTriggerEnter2D(const Collision2D& c) override { Record(".Trigger:", c); }

 private:
  void Record(const char* kind, const Collision2D& c) {
    calls_->push_back(gameObject()->name() + kind + c.gameObject->tag());
    if (onContact) onContact();
  }
  std::vector<std::string>* calls_;  // not owned
};

class LinesLog : public Log {
 public:
  void Write(LogLevel, std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// Points on a circle about the origin, the first at angle 0.
std::vector<Vec2> Circle(float radius, int count, bool clockwise) {
  std::vector<Vec2> points;
  for (int i = 0; i < count; ++i) {
    const float degrees = (clockwise ? -360.0f : 360.0f) * static_cast<float>(i) / count;
    points.push_back(Rotated({radius, 0.0f}, degrees));
  }
  return points;
}

float Distance(Vec3 p) { return std::hypot(p.x, p.y); }

struct PhysicsFixture : testing::Test {
  LinesLog log;
  Scene scene{Services{.log = &log}};
  PhysicsWorld physics{scene};
  std::vector<std::string> calls;

  SceneObject* Add(const std::string& name, SceneObject* parent = nullptr) {
    SceneObject* o = scene.CreateObject(name, parent);
    o->SetTag(name);
    o->AddComponent<ContactProbe>(&calls);
    return o;
  }
  WallCollider2D* AddWall(SceneObject* parent = nullptr, bool clockwise = true) {
    auto* wall = Add("Wall", parent)->AddComponent<WallCollider2D>();
    wall->points = Circle(4.0f, 32, clockwise);
    return wall;
  }
  BoxCollider2D* AddBox(Vec2 at, const std::string& name = "Box", SceneObject* parent = nullptr) {
    SceneObject* o = Add(name, parent);
    o->SetLocalPosition({at.x, at.y, 0.0f});
    return o->AddComponent<BoxCollider2D>();
  }
  // A 0.5 × 0.5 dynamic box at the centre.
  Rigidbody2D* AddPlayer() {
    SceneObject* o = Add("Player");
    o->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
    return o->AddComponent<Rigidbody2D>();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) physics.Step(kStep);
  }
};

TEST_F(PhysicsFixture, LaunchedBodyMeetsTheWallThenTheBoxEachOnceOnBothSides) {
  AddWall();
  AddBox({-2.0f, 0.0f});
  Rigidbody2D* player = AddPlayer();
  scene.Load();

  player->SetVelocity({5.0f, 0.0f});
  for (int i = 0; i < 60; ++i) {  // pressed on at a corner of the outline: two Box2D contacts
    player->AddForce({20.0f, 0.0f});
    physics.Step(kStep);
  }
  EXPECT_THAT(calls, UnorderedElementsAre("Player.Collision:Wall", "Wall.Collision:Player"));
  // Its corners meet the two edges beside the outline's point at (4, 0), at x ≈ 3.975.
  EXPECT_NEAR(player->gameObject()->position().x, 3.7f, 0.02f);

  calls.clear();
  player->SetVelocity({-5.0f, 0.0f});
  Steps(60);
  EXPECT_THAT(calls, UnorderedElementsAre("Player.Collision:Box", "Box.Collision:Player"));
  EXPECT_NEAR(player->gameObject()->position().x, -1.25f, 0.05f);
}

// Box2D 2.4 chain edges collide on one side only: a clockwise loop collides inside as it is.
TEST_F(PhysicsFixture, WallWoundClockwiseStopsABodyFromTheCentreCounterclockwisePassesIt) {
  struct Case {
    const char* name;
    bool clockwise;
    Vec3 scale;
    bool stops;
  };
  const Case cases[] = {
      {"clockwise", true, {1, 1, 1}, true},
      {"counterclockwise", false, {1, 1, 1}, false},
      {"clockwise, mirrored by its scale", true, {-1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s{Services{}};
    PhysicsWorld world{s};
    SceneObject* wall = s.CreateObject("Wall");
    wall->SetLocalScale(c.scale);
    wall->AddComponent<WallCollider2D>()->points = Circle(4.0f, 32, c.clockwise);
    SceneObject* player = s.CreateObject("Player");
    player->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
    player->AddComponent<Rigidbody2D>()->SetVelocity({5.0f, 0.0f});
    s.Load();
    for (int i = 0; i < 100; ++i) world.Step(kStep);
    EXPECT_EQ(Distance(player->position()) < 4.0f, c.stops) << player->position().x;
  }
}

TEST_F(PhysicsFixture, OneStepForceChangesVelocityByForceOverMassTimesStepThenStops) {
  Rigidbody2D* player = AddPlayer();
  player->mass = 2.0f;  // the box's density alone would make 0.25 kg
  scene.Load();

  player->AddForce({10.0f, 0.0f});
  player->AddForce({0.0f, -4.0f});  // forces added in one step sum up
  physics.Step(kStep);
  EXPECT_NEAR(player->velocity().x, 10.0f / 2.0f * kStep, 1e-5f);
  EXPECT_NEAR(player->velocity().y, -4.0f / 2.0f * kStep, 1e-5f);

  Steps(5);
  EXPECT_NEAR(player->velocity().x, 0.1f, 1e-5f);
  EXPECT_NEAR(player->velocity().y, -0.04f, 1e-5f);
  EXPECT_NEAR(player->gameObject()->position().x, 0.1f * 6 * kStep, 1e-5f);
}

TEST_F(PhysicsFixture, SwitchedOffColliderTakesNoContactsAndDoesAgainWhenSwitchedOn) {
  struct Case {
    const char* name;
    std::function<void(SceneObject& room, BoxCollider2D& box, SceneObject& player, bool on)> set;
    std::size_t bodiesWhileOff;  // a dynamic body keeps moving without a collider
  };
  const Case cases[] = {
      {"box component disabled",
       [](SceneObject&, BoxCollider2D& box, SceneObject&, bool on) { box.SetEnabled(on); }, 1},
      {"box object inactive",
       [](SceneObject&, BoxCollider2D& box, SceneObject&, bool on) {
         box.gameObject()->SetActive(on);
       },
       1},
      {"box's parent inactive",
       [](SceneObject& room, BoxCollider2D&, SceneObject&, bool on) { room.SetActive(on); }, 1},
      {"player's collider disabled",
       [](SceneObject&, BoxCollider2D&, SceneObject& player, bool on) {
         player.GetComponent<BoxCollider2D>()->SetEnabled(on);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s{Services{}};
    PhysicsWorld world{s};
    std::vector<std::string> log;
    SceneObject* room = s.CreateObject("Room");
    SceneObject* boxObject = s.CreateObject("Box", room);
    boxObject->SetLocalPosition({1.5f, 0.0f, 0.0f});
    auto* box = boxObject->AddComponent<BoxCollider2D>();
    boxObject->AddComponent<ContactProbe>(&log);
    SceneObject* player = s.CreateObject("Player");
    player->SetTag("Player");
    player->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
    auto* body = player->AddComponent<Rigidbody2D>();
    s.Load();

    auto launch = [&] {
      player->SetPosition({});
      body->SetVelocity({5.0f, 0.0f});
      for (int i = 0; i < 40; ++i) world.Step(kStep);
    };
    c.set(*room, *box, *player, false);
    launch();
    EXPECT_THAT(log, IsEmpty());
    EXPECT_GT(player->position().x, 3.0f);  // passed through
    EXPECT_EQ(world.bodyCount(), c.bodiesWhileOff);

    c.set(*room, *box, *player, true);
    launch();
    EXPECT_THAT(log, ElementsAre("Box.Collision:Player"));
    EXPECT_NEAR(player->position().x, 0.75f, 0.05f);
    EXPECT_EQ(world.bodyCount(), 2u);
  }
}

TEST_F(PhysicsFixture, ContactCallThatSwitchesTheOtherSideOffIsTheOnlyOne) {
  BoxCollider2D* box = AddBox({1.5f, 0.0f});
  Rigidbody2D* player = AddPlayer();
  auto* playerCollider = player->GetComponent<BoxCollider2D>();
  box->GetComponent<ContactProbe>()->onContact = [&] { playerCollider->SetEnabled(false); };
  player->GetComponent<ContactProbe>()->onContact = [&] { box->SetEnabled(false); };
  scene.Load();

  player->SetVelocity({5.0f, 0.0f});
  Steps(40);
  EXPECT_EQ(calls.size(), 1u) << testing::PrintToString(calls);
}

// Turning faster than the broad phase's margins (0.1 m a side, 0.4 m ahead) moves the box's proxy
// out of its box at every step.
TEST_F(PhysicsFixture, WallAndBoxTurningWithTheirRoomStillStopTheBody) {
  struct Case {
    const char* name;
    float degreesPerStep;  // 45 steps of it end a quarter turn from the start
  };
  const Case cases[] = {{"slowly: 0.09 m a step at the box", 2.0f},
                        {"fast: 0.44 m a step at the box", 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s{Services{}};
    PhysicsWorld world{s};
    std::vector<std::string> log;
    SceneObject* room = s.CreateObject("Room");
    SceneObject* wall = s.CreateObject("Wall", room);
    wall->SetTag("Wall");
    wall->AddComponent<ContactProbe>(&log);
    wall->AddComponent<WallCollider2D>()->points = Circle(4.0f, 32, true);
    SceneObject* box = s.CreateObject("Box", room);
    box->SetTag("Box");
    box->SetLocalPosition({2.5f, 0.0f, 0.0f});
    box->AddComponent<ContactProbe>(&log);
    box->AddComponent<BoxCollider2D>()->size = {0.5f, 2.0f};  // thin along the radius
    SceneObject* player = s.CreateObject("Player");
    player->SetTag("Player");
    player->AddComponent<ContactProbe>(&log);
    player->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
    auto* body = player->AddComponent<Rigidbody2D>();
    s.Load();

    auto turn = [&](int steps, float degreesPerStep) {
      for (int i = 0; i < steps; ++i) {
        room->Rotate(degreesPerStep);
        world.Step(kStep);
      }
    };
    turn(45, c.degreesPerStep);  // the box now lies across, above the centre
    body->SetVelocity({0.0f, 5.0f});
    for (int i = 0; i < 30; ++i) world.Step(kStep);
    EXPECT_THAT(log, UnorderedElementsAre("Player.Collision:Box", "Box.Collision:Player"));
    EXPECT_NEAR(player->position().y, 2.0f, 0.05f);

    log.clear();
    body->SetVelocity({0.0f, -5.0f});  // down, away from the box, while the room keeps turning
    turn(150, 2.0f);  // slowly: faster, the box would sweep into the body on its way
    EXPECT_THAT(log, testing::Contains("Player.Collision:Wall"));
    EXPECT_THAT(log, testing::Not(testing::Contains("Player.Collision:Box")));
    EXPECT_LT(Distance(player->position()), 4.0f);
  }
}

// A round wall keeps its body still while the room turns; it still follows the room's position
// and scale, and a resting body stays in one contact.
TEST_F(PhysicsFixture, RoundWallStopsABodyFromItsCentreWhileItsRoomTurnsFastAndReportsOnce) {
  struct Case {
    const char* name;
    Vec3 roomAt;
    float degreesPerStep;
    float growthPerStep;  // added to the room's scale in each of the first 25 steps
    Vec2 launch;          // metres per second
    float radius;         // of the wall at the end
  };
  const Case cases[] = {
      {"turning", {0, 0, 0}, 12.0f, 0.0f, {5, 0}, 4.0f},
      {"turning the other way, off the origin", {1.5f, -2.0f, 0}, -12.0f, 0.0f, {0, 5}, 4.0f},
      {"turning while it grows to 1.5 times", {0, 0, 0}, 12.0f, 0.02f, {5, 0}, 6.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s{Services{}};
    PhysicsWorld world{s};
    std::vector<std::string> log;
    SceneObject* room = s.CreateObject("Room");
    room->SetLocalPosition(c.roomAt);
    SceneObject* wall = s.CreateObject("Wall", room);
    wall->SetTag("Wall");
    wall->AddComponent<ContactProbe>(&log);
    auto* collider = wall->AddComponent<WallCollider2D>();
    collider->points = Circle(4.0f, 32, true);
    collider->round = true;
    SceneObject* player = s.CreateObject("Player");
    player->SetTag("Player");
    player->SetLocalPosition(c.roomAt);
    player->AddComponent<ContactProbe>(&log);
    player->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
    player->AddComponent<Rigidbody2D>()->SetVelocity(c.launch);
    s.Load();

    for (int i = 0; i < 150; ++i) {
      room->Rotate(c.degreesPerStep);
      if (i < 25)
        room->SetLocalScale(room->localScale() + Vec3{c.growthPerStep, c.growthPerStep, 0});
      world.Step(kStep);
    }
    // It slides along the inside, its square's side or corner towards the wall.
    const Vec3 p = player->position();
    const float distance = std::hypot(p.x - c.roomAt.x, p.y - c.roomAt.y);
    EXPECT_GT(distance, c.radius - 0.4f);
    EXPECT_LT(distance, c.radius - 0.25f);
    EXPECT_THAT(log, UnorderedElementsAre("Player.Collision:Wall", "Wall.Collision:Player"));
  }
}

// An ellipse is not round: flagged so or not, it turns with its room.
TEST_F(PhysicsFixture, WallFlaggedRoundStillTurnsWhileItsScaleIsNotUniform) {
  SceneObject* room = scene.CreateObject("Room");
  WallCollider2D* wall = AddWall(room);
  wall->round = true;
  wall->gameObject()->SetLocalScale({2.0f, 1.0f, 1.0f});  // 8 across, 4 up and down
  Rigidbody2D* player = AddPlayer();
  scene.Load();

  for (int i = 0; i < 45; ++i) {  // a quarter turn: the long axis now runs up and down
    room->Rotate(2.0f);
    physics.Step(kStep);
  }
  player->SetVelocity({0.0f, 5.0f});
  Steps(120);
  EXPECT_GT(player->gameObject()->position().y, 7.0f);  // a wall kept still stops it near 3.7
}

TEST_F(PhysicsFixture, WallScalesWithItsObjectAndRebuildsWhenTheScaleChanges) {
  SceneObject* room = scene.CreateObject("Room");
  AddWall(room);
  Rigidbody2D* player = AddPlayer();
  scene.Load();

  player->SetVelocity({5.0f, 0.0f});
  Steps(60);
  EXPECT_NEAR(player->gameObject()->position().x, 3.7f, 0.02f);

  room->SetLocalScale({2.0f, 2.0f, 1.0f});
  player->SetVelocity({5.0f, 0.0f});
  Steps(60);
  EXPECT_NEAR(player->gameObject()->position().x, 7.7f, 0.02f);
}

// A wall's points are not compared every step: they are read again after a structure change or
// when the room comes back on. A scale change is seen at once; a mirroring one rebuilds the wall.
// A door grows with its room while the character rests against it: one contact, not one per step
// of the growth, and the growing box pushes the body along.
TEST_F(PhysicsFixture, BoxGrowingAgainstARestingBodyStaysOneContactAndPushesIt) {
  SceneObject* room = scene.CreateObject("Room");
  room->SetLocalPosition({0.0f, 2.0f, 0.0f});
  AddBox({0.0f, 0.0f}, "Box", room)->size = {2.0f, 0.5f};  // grows about its centre
  Rigidbody2D* player = AddPlayer();
  scene.Load();

  player->SetVelocity({0.0f, 2.0f});
  Steps(60);
  ASSERT_THAT(calls, UnorderedElementsAre("Player.Collision:Box", "Box.Collision:Player"));
  const float before = player->gameObject()->position().y;
  EXPECT_NEAR(before, 1.5f, 0.02f);

  for (int i = 0; i < 25; ++i) {
    room->SetLocalScale(room->localScale() + Vec3{0.02f, 0.02f, 0.0f});
    player->SetVelocity({0.0f, 0.5f});  // pressed against it
    physics.Step(kStep);
  }
  EXPECT_EQ(calls.size(), 2u) << testing::PrintToString(calls);
  // At 1.5 times its size the box's lower side is at 2 - 1.5 * 0.25.
  EXPECT_NEAR(player->gameObject()->position().y, 2.0f - 1.5f * 0.25f - 0.25f, 0.02f);
}

TEST_F(PhysicsFixture, WallChangedInPlayTakesItsNewShapeWhenTheSceneMakesItLookAgain) {
  struct Case {
    const char* name;
    std::function<void(Scene&, PhysicsWorld&, SceneObject& room, WallCollider2D& wall)> change;
    float stopsAt;  // x, launched to +x from the centre
  };
  const Case cases[] = {
      {"points replaced, then an object added",
       [](Scene& s, PhysicsWorld&, SceneObject&, WallCollider2D& wall) {
         wall.points = Circle(2.0f, 32, true);
         s.CreateObject("Marker");
       },
       1.7f},
      {"points replaced while the room is off",
       [](Scene&, PhysicsWorld& world, SceneObject& room, WallCollider2D& wall) {
         room.SetActive(false);
         world.Step(kStep);
         wall.points = Circle(2.0f, 32, true);
         room.SetActive(true);
       },
       1.7f},
      {"room scaled while it is off",
       [](Scene&, PhysicsWorld& world, SceneObject& room, WallCollider2D&) {
         room.SetActive(false);
         world.Step(kStep);
         room.SetLocalScale({0.5f, 0.5f, 1.0f});
         room.SetActive(true);
       },
       1.7f},
      {"room mirrored",
       [](Scene&, PhysicsWorld&, SceneObject& room, WallCollider2D&) {
         room.SetLocalScale({-1.0f, 1.0f, 1.0f});
       },
       3.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s{Services{}};
    PhysicsWorld world{s};
    SceneObject* room = s.CreateObject("Room");
    auto* wall = s.CreateObject("Wall", room)->AddComponent<WallCollider2D>();
    wall->points = Circle(4.0f, 32, true);
    SceneObject* player = s.CreateObject("Player");
    player->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
    auto* body = player->AddComponent<Rigidbody2D>();
    s.Load();
    auto launch = [&] {  // pressed on at the outline's point on the +x axis
      player->SetPosition({});
      body->SetVelocity({5.0f, 0.0f});
      for (int i = 0; i < 60; ++i) {
        body->AddForce({20.0f, 0.0f});
        world.Step(kStep);
      }
      return player->position().x;
    };
    EXPECT_NEAR(launch(), 3.7f, 0.02f);

    c.change(s, world, *room, *wall);
    EXPECT_NEAR(launch(), c.stopsAt, 0.02f);
  }
}

// A body whose object is switched off sits out of the world; it comes back where its object is,
// with the motion it had or the velocity set meanwhile, and its contacts begin again.
TEST_F(PhysicsFixture, BodySwitchedOffAndOnKeepsItsMotionAndMeetsWhatItTouchedAgain) {
  struct Case {
    const char* name;
    std::function<void(Rigidbody2D&)> whileOff;
    Vec2 velocityAfter;
  };
  const Case cases[] = {
      {"left alone", [](Rigidbody2D&) {}, {0.0f, 1.0f}},
      {"velocity set",
       [](Rigidbody2D& b) {
         b.SetVelocity({-2.0f, 0.0f});
       },
       {-2.0f, 0.0f}},
      {"force added: dropped",
       [](Rigidbody2D& b) {
         b.AddForce({100.0f, 0.0f});
       },
       {0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s{Services{}};
    PhysicsWorld world{s};
    std::vector<std::string> log;
    SceneObject* box = s.CreateObject("Box");
    box->SetTag("Box");
    box->SetLocalPosition({1.0f, 0.0f, 0.0f});
    box->AddComponent<BoxCollider2D>();
    SceneObject* player = s.CreateObject("Player");
    player->SetLocalPosition({0.24f, 0.0f, 0.0f});  // its side just inside the box's
    player->AddComponent<ContactProbe>(&log);
    player->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
    auto* body = player->AddComponent<Rigidbody2D>();
    s.Load();
    body->SetVelocity({0.0f, 1.0f});  // slides along the box's side, touching it
    for (int i = 0; i < 5; ++i) world.Step(kStep);
    ASSERT_THAT(log, ElementsAre("Player.Collision:Box"));

    player->SetActive(false);
    c.whileOff(*body);
    for (int i = 0; i < 5; ++i) world.Step(kStep);
    EXPECT_EQ(world.bodyCount(), 1u);
    player->SetPosition({0.24f, 0.0f, 0.0f});
    player->SetActive(true);
    world.Step(kStep);
    EXPECT_NEAR(body->velocity().x, c.velocityAfter.x, 1e-4f);
    EXPECT_NEAR(body->velocity().y, c.velocityAfter.y, 1e-4f);
    EXPECT_THAT(log, ElementsAre("Player.Collision:Box", "Player.Collision:Box"));
  }
}

TEST_F(PhysicsFixture, MovingTheBodysObjectByCodeIsFollowedAndItsDepthKept) {
  Rigidbody2D* player = AddPlayer();
  SceneObject* object = player->gameObject();
  object->SetLocalPosition({0.0f, 0.0f, 3.0f});
  scene.Load();

  player->SetVelocity({5.0f, 0.0f});
  Steps(20);
  EXPECT_NEAR(object->position().x, 2.0f, 1e-4f);

  object->SetPosition({0.0f, 1.0f, 3.0f});
  physics.Step(kStep);
  EXPECT_NEAR(object->position().x, 5.0f * kStep, 1e-4f);
  EXPECT_NEAR(object->position().y, 1.0f, 1e-4f);
  EXPECT_EQ(object->position().z, 3.0f);
  EXPECT_NEAR(player->velocity().x, 5.0f, 1e-4f);
}

TEST_F(PhysicsFixture, TriggerReportsTriggerEnterOnBothSidesAndLetsTheBodyPass) {
  struct Case {
    const char* name;
    bool boxIsTrigger;
    bool playerIsTrigger;
  };
  const Case cases[] = {{"the box is a trigger", true, false},
                        {"the moving body is a trigger", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s{Services{}};
    PhysicsWorld world{s};
    std::vector<std::string> log;
    SceneObject* gate = s.CreateObject("Gate");
    gate->SetTag("Gate");
    gate->SetLocalPosition({1.5f, 0.0f, 0.0f});
    gate->AddComponent<BoxCollider2D>()->isTrigger = c.boxIsTrigger;
    gate->AddComponent<ContactProbe>(&log);
    SceneObject* player = s.CreateObject("Player");
    player->SetTag("Player");
    player->AddComponent<BoxCollider2D>()->isTrigger = c.playerIsTrigger;
    player->AddComponent<ContactProbe>(&log);
    player->AddComponent<Rigidbody2D>()->SetVelocity({5.0f, 0.0f});
    s.Load();
    for (int i = 0; i < 60; ++i) world.Step(kStep);
    EXPECT_THAT(log, UnorderedElementsAre("Gate.Trigger:Player", "Player.Trigger:Gate"));
    EXPECT_NEAR(player->position().x, 6.0f, 1e-3f);
  }
}

TEST_F(PhysicsFixture, ColliderAddedDuringPlayTakesPart) {
  Rigidbody2D* player = AddPlayer();
  scene.Load();
  player->SetVelocity({5.0f, 0.0f});
  Steps(5);
  EXPECT_EQ(physics.bodyCount(), 1u);

  AddBox({2.0f, 0.0f});
  Steps(40);
  EXPECT_EQ(physics.bodyCount(), 2u);
  EXPECT_THAT(calls, UnorderedElementsAre("Player.Collision:Box", "Box.Collision:Player"));
  EXPECT_NEAR(player->gameObject()->position().x, 1.25f, 0.05f);
}

TEST_F(PhysicsFixture, BadShapeIsLeftOutAndLoggedOnceWithItsFix) {
  struct Case {
    const char* name;
    std::function<void(SceneObject&)> build;
    const char* says;  // empty: nothing logged
  };
  const Case cases[] = {
      {"wall of two points",
       [](SceneObject& o) {
         o.AddComponent<WallCollider2D>()->points = {{0, 0}, {1, 0}};
       },
       "needs at least 3"},
      {"wall with a repeated point",
       [](SceneObject& o) {
         o.AddComponent<WallCollider2D>()->points = {{0, 0}, {1, 0}, {1, 0}, {0, 1}};
       },
       "points 1 and 2 are closer"},
      {"box of no width",
       [](SceneObject& o) {
         o.AddComponent<BoxCollider2D>()->size = {0.0f, 1.0f};
       },
       "give both sides a length above 0"},
      {"wall scaled to nothing",
       [](SceneObject& o) {
         o.SetLocalScale({0.0f, 0.0f, 1.0f});
         o.AddComponent<WallCollider2D>()->points = Circle(4.0f, 32, true);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinesLog lines;
    Scene s{Services{.log = &lines}};
    PhysicsWorld world{s};
    c.build(*s.CreateObject("Odd"));
    s.Load();
    for (int i = 0; i < 3; ++i) world.Step(kStep);
    EXPECT_EQ(world.bodyCount(), 0u);
    if (*c.says == '\0') {
      EXPECT_THAT(lines.lines, IsEmpty());
    } else {
      ASSERT_EQ(lines.lines.size(), 1u);
      EXPECT_THAT(lines.lines[0], HasSubstr("\"Odd\""));
      EXPECT_THAT(lines.lines[0], HasSubstr(c.says));
    }
  }
}

}  // namespace
}  // namespace rotunda
