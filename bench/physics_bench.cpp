// Physics steps of room-like worlds, the character bouncing about inside:
//   TurningRoom         a turning wall of 32 points with 6 boxes on the room
//   TurningGameRoom     the game's room: a wall of 64 points (round or not), a door that turns
//                       with it, 7 rooms and 80 pooled characters switched off
//   GrowingGameRoom     the same with its round wall growing every step, as rooms come and go
#include <benchmark/benchmark.h>

#include <string>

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

// Rooms of the game's shape under one turning object; only the first is switched on.
struct GameRooms {
  static constexpr int kRooms = 8;
  static constexpr int kPooled = 80;

  Scene scene{Services{}};
  SceneObject* rooms = scene.CreateObject("Rooms");
  SceneObject* firstRoom = nullptr;
  SceneObject* player = nullptr;

  explicit GameRooms(bool round) {
    for (int r = 0; r < kRooms; ++r) {
      SceneObject* room = scene.CreateObject("Room" + std::to_string(r), rooms);
      if (r == 0) firstRoom = room;
      auto* wall = scene.CreateObject("Wall", room)->AddComponent<WallCollider2D>();
      for (int i = 0; i < 64; ++i) wall->points.push_back(Rotated({4.0f, 0.0f}, -360.0f * i / 64));
      wall->round = round;
      SceneObject* door = scene.CreateObject("Door", room);
      door->SetLocalPosition({0.0f, 3.5f, 0.0f});
      door->AddComponent<BoxCollider2D>()->size = {1.2f, 0.6f};
      if (r > 0) room->SetActive(false);
    }
    SceneObject* players = scene.CreateObject("Players");
    for (int i = 0; i <= kPooled; ++i) {
      SceneObject* o = scene.CreateObject("Player", players);
      auto* collider = o->AddComponent<BoxCollider2D>();
      collider->size = {0.5f, 0.5f};
      collider->restitution = 1.0f;  // keeps bouncing, so every step has contacts to solve
      auto* body = o->AddComponent<Rigidbody2D>();
      body->bullet = true;
      if (i == 0) {
        player = o;
        body->SetVelocity({4.0f, 3.0f});
      } else {
        o->SetActive(false);
      }
    }
    scene.Load();
  }
};

void BM_PhysicsStepOfATurningGameRoom(benchmark::State& state) {
  GameRooms world{state.range(0) != 0};
  PhysicsWorld physics{world.scene};
  for (auto _ : state) {
    world.rooms->Rotate(1.5f);
    physics.Step(Scene::kFixedDeltaTime);
  }
  benchmark::DoNotOptimize(world.player->position());
}
BENCHMARK(BM_PhysicsStepOfATurningGameRoom)->ArgName("round")->Arg(0)->Arg(1);

// The room grows from 0.55 to 2.2 times over and over: every step moves the wall's 64 points.
void BM_PhysicsStepOfAGrowingGameRoom(benchmark::State& state) {
  GameRooms world{true};
  PhysicsWorld physics{world.scene};
  float scale = 1.0f;
  for (auto _ : state) {
    scale = scale >= 2.2f ? 0.55f : scale + 0.05f;
    world.firstRoom->SetLocalScale({scale, scale, 1.0f});
    world.rooms->Rotate(1.5f);
    physics.Step(Scene::kFixedDeltaTime);
  }
  benchmark::DoNotOptimize(world.player->position());
}
BENCHMARK(BM_PhysicsStepOfAGrowingGameRoom);

}  // namespace
}  // namespace rotunda
