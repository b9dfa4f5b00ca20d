// One physics step of a room-like world: a turning wall of 32 points with 6 boxes on the room,
// and the character bouncing about inside.
#include <benchmark/benchmark.h>

#include "engine/physics_world.h"

namespace rotunda {
namespace {

void BM_PhysicsStepOfATurningRoom(benchmark::State& state) {
  Scene scene{Services{}};
  SceneObject* room = scene.CreateObject("Room");
  auto* wall = scene.CreateObject("Wall", room)->AddComponent<WallCollider2D>();
  for (int i = 0; i < 32; ++i) wall->points.push_back(Rotated({4.0f, 0.0f}, -360.0f * i / 32));
  for (int i = 0; i < 6; ++i) {
    SceneObject* box = scene.CreateObject("Box", room);
    const Vec2 at = Rotated({3.0f, 0.0f}, 60.0f * i);
    box->SetLocalPosition({at.x, at.y, 0.0f});
    box->SetLocalRotation(60.0f * i);
    box->AddComponent<BoxCollider2D>()->size = {0.4f, 1.0f};
  }
  SceneObject* player = scene.CreateObject("Player");
  auto* collider = player->AddComponent<BoxCollider2D>();
  collider->size = {0.5f, 0.5f};
  collider->restitution = 1.0f;  // keeps bouncing, so every step has contacts to solve
  auto* body = player->AddComponent<Rigidbody2D>();
  body->SetVelocity({4.0f, 3.0f});
  scene.Load();
  PhysicsWorld physics{scene};

  for (auto _ : state) {
    room->Rotate(1.0f);
    physics.Step(Scene::kFixedDeltaTime);
  }
  benchmark::DoNotOptimize(player->position());
}
BENCHMARK(BM_PhysicsStepOfATurningRoom);

}  // namespace
}  // namespace rotunda
