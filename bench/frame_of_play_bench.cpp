// A frame of play (logic and physics, no drawing) against a bare Box2D world with the same bodies
// stepped at the same rate: what the engine and the game cost over the physics they drive. The
// bare world is copied from the engine's own b2World in the middle of a run, body by body and
// fixture by fixture; the bodies that follow their objects (the room's parts) are moved by
// placement each step at the speed they moved in the game. Goal: a median ratio under 2.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/physics_world.h"
#include "play_session.h"

namespace rotunda {

namespace {

// As the engine steps its world (src/engine/physics_world.cpp).
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr double kFixedStep = 0.02;   // seconds, Scene::kFixedDeltaTime
constexpr int kFramesMeasured = 600;  // ten seconds of play per repetition

const b2World& Box2DWorldOf(Engine& engine) { return engine.physics().box2d(); }

// A body's identity across steps: the collider of its first fixture (the engine puts the
// collider in each fixture's user data); 0 for a body without fixtures.
std::uintptr_t KeyOf(const b2Body& body) {
  // Box2D 2.4.1 reads a fixture's user data through a non-const call only.
  b2Fixture* fixture = const_cast<b2Body&>(body).GetFixtureList();
  return fixture ? fixture->GetUserData().pointer : 0;
}

struct Placement {
  b2Vec2 position;
  float angle = 0.0f;  // radians
};

// How a body that follows its object moved: per second.
struct Motion {
  b2Vec2 velocity;    // metres per second
  float spin = 0.0f;  // radians per second
};

std::map<std::uintptr_t, Placement> PlacementsOf(const b2World& world) {
  std::map<std::uintptr_t, Placement> placements;
  for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    if (b->GetType() != b2_dynamicBody && KeyOf(*b))
      placements[KeyOf(*b)] = {b->GetPosition(), b->GetAngle()};
  return placements;
}

float WrappedAngle(float radians) {
  return std::remainder(radians, 2.0f * b2_pi);  // object rotations wrap at 360 degrees
}

struct BareWorld {
  std::unique_ptr<b2World> world;
  std::vector<std::pair<b2Body*, Motion>> placed;  // bodies moved by placement each step
  int bodies = 0;
  int fixtures = 0;
};

// A copy of `from`: each body with its type, placement, motion, switches and mass, each fixture
// with its shape, material, sensor flag and filter. No contact listener: nothing listens in a bare
// world.
BareWorld CopyOf(const b2World& from, const std::map<std::uintptr_t, Motion>& motions) {
  BareWorld bare;
  bare.world = std::make_unique<b2World>(from.GetGravity());
  bare.world->SetAllowSleeping(from.GetAllowSleeping());
  bare.world->SetContinuousPhysics(from.GetContinuousPhysics());
  for (const b2Body* b = from.GetBodyList(); b; b = b->GetNext()) {
    b2BodyDef def;
    def.type = b->GetType();
    def.position = b->GetPosition();
    def.angle = b->GetAngle();
    def.linearVelocity = b->GetLinearVelocity();
    def.angularVelocity = b->GetAngularVelocity();
    def.linearDamping = b->GetLinearDamping();
    def.angularDamping = b->GetAngularDamping();
    def.allowSleep = b->IsSleepingAllowed();
    def.awake = b->IsAwake();
    def.fixedRotation = b->IsFixedRotation();
    def.bullet = b->IsBullet();
    def.enabled = b->IsEnabled();
    def.gravityScale = b->GetGravityScale();
    b2Body* copy = bare.world->CreateBody(&def);
    for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      b2FixtureDef fixture;
      fixture.shape = f->GetShape();  // CreateFixture clones it
      fixture.friction = f->GetFriction();
      fixture.restitution = f->GetRestitution();
      fixture.restitutionThreshold = f->GetRestitutionThreshold();
      fixture.density = f->GetDensity();
      fixture.isSensor = f->IsSensor();
      fixture.filter = f->GetFilterData();
      copy->CreateFixture(&fixture);
      ++bare.fixtures;
    }
    if (b->GetType() == b2_dynamicBody) {
      b2MassData mass;
      b->GetMassData(&mass);
      copy->SetMassData(&mass);
    }
    if (const auto it = motions.find(KeyOf(*b)); it != motions.end())
      bare.placed.emplace_back(copy, it->second);
    ++bare.bodies;
  }
  return bare;
}

void BM_FrameOfPlay(benchmark::State& state) {
  PlaySession session("rotunda-bench-frame-of-play");
  session.Frames(PlaySession::kFramesIntoARun);
  for (auto _ : state) session.Frame();
  state.counters["box2dBodies"] = Box2DWorldOf(*session.engine).GetBodyCount();
  state.SetLabel("Engine::Frame with the bot, in a run");
}
BENCHMARK(BM_FrameOfPlay)->Unit(benchmark::kMicrosecond)->Iterations(kFramesMeasured);

void BM_BareBox2DWorldOfPlay(benchmark::State& state) {
  PlaySession session("rotunda-bench-bare-world");
  session.Frames(PlaySession::kFramesIntoARun);
  // Six frames are five fixed steps: long enough to see how fast each room part moves.
  const auto before = PlacementsOf(Box2DWorldOf(*session.engine));
  constexpr int kFrames = 6;
  session.Frames(kFrames);
  const b2World& engineWorld = Box2DWorldOf(*session.engine);
  std::map<std::uintptr_t, Motion> motions;
  const float seconds = kFrames * PlaySession::kFrameTime;
  for (const auto& [key, now] : PlacementsOf(engineWorld)) {
    const auto it = before.find(key);
    if (it == before.end()) continue;
    const Motion m{(1.0f / seconds) * (now.position - it->second.position),
                   WrappedAngle(now.angle - it->second.angle) / seconds};
    if (m.velocity.LengthSquared() > 0.0f || m.spin != 0.0f) motions[key] = m;
  }
  BareWorld bare = CopyOf(engineWorld, motions);

  // The frame loop's catch-up: fixed steps until the physics time reaches the game time.
  double time = 0.0;
  double fixedTime = 0.0;
  for (auto _ : state) {
    time += PlaySession::kFrameTime;
    while (time - fixedTime + 1e-6 >= kFixedStep) {
      fixedTime += kFixedStep;
      const float step = static_cast<float>(kFixedStep);
      for (auto& [body, m] : bare.placed)
        body->SetTransform(body->GetPosition() + step * m.velocity,
                           body->GetAngle() + step * m.spin);
      bare.world->Step(step, kVelocityIterations, kPositionIterations);
    }
  }
  state.counters["box2dBodies"] = bare.bodies;
  state.counters["fixtures"] = bare.fixtures;
  state.counters["moved"] = static_cast<double>(bare.placed.size());
  state.SetLabel("the same bodies in a bare b2World, same steps");
}
BENCHMARK(BM_BareBox2DWorldOfPlay)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

}  // namespace
}  // namespace rotunda
