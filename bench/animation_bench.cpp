// One animation update over 50 animators, each playing a looping clip with three tracks (move,
// scale, fade), as in a busy room.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/animation_system.h"

namespace rotunda {
namespace {

void BM_AnimationUpdate50AnimatorsThreeTracks(benchmark::State& state) {
  Scene scene{Services{}};
  for (int i = 0; i < 50; ++i) {
    SceneObject* o = scene.CreateObject("Animated" + std::to_string(i));
    o->AddComponent<SpriteRenderer>();
    auto* a = o->AddComponent<Animator>();
    AnimatorState s;
    s.name = "Loop";
    s.clip.length = 2.0f;
    s.clip.loop = true;
    s.clip.tracks = {
        {AnimatedProperty::PositionX, {{0.0f, 0.0f}, {1.0f, 2.0f}, {2.0f, 0.0f}}},
        {AnimatedProperty::Scale, {{0.0f, 1.0f}, {0.5f, 1.2f}, {2.0f, 1.0f}}},
        {AnimatedProperty::Alpha, {{0.0f, 1.0f}, {1.5f, 0.0f}, {2.0f, 1.0f}}},
    };
    s.clip.onEnd = [] {};
    a->states = {s};
  }
  scene.Load();
  AnimationSystem system(scene);
  for (auto _ : state) system.Update(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_AnimationUpdate50AnimatorsThreeTracks);

}  // namespace
}  // namespace rotunda
