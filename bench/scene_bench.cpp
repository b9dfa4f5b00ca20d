// A frame of the scene runtime: 400 objects, of which 100 are active, each with a component that
// turns its object every frame and counts fixed steps.
#include <benchmark/benchmark.h>

#include "runtime/frame_loop.h"
#include "runtime/scene.h"

namespace rotunda {
namespace {

class Turner : public Component {
 public:
  int steps = 0;
  void FixedUpdate() override { ++steps; }
  void Update() override { gameObject()->Rotate(90.0f * scene().deltaTime()); }
};

void BM_SceneFrame400Objects100Active(benchmark::State& state) {
  Scene scene{Services{}};
  // 100 groups of 4 objects: a parent and three children; a quarter of the groups are active, so
  // 25 x 4 = 100 active objects.
  for (int g = 0; g < 100; ++g) {
    SceneObject* parent = scene.CreateObject("Group");
    parent->AddComponent<Turner>();
    for (int c = 0; c < 3; ++c) scene.CreateObject("Child", parent)->AddComponent<Turner>();
    parent->SetActive(g % 4 == 0);
  }
  scene.Load();
  FrameSystems systems;
  systems.scene = &scene;
  FrameLoop loop(systems);
  for (auto _ : state) loop.RunFrame(1.0f / 60.0f);
  state.SetLabel("goal < 10 us");
}
BENCHMARK(BM_SceneFrame400Objects100Active)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rotunda
