// Start-up to the first drawn frame: the services, the sound clips read from the build, the whole
// scene made and loaded, one frame run and drawn off-screen with every picture it shows made.
// Cold: a new data directory; warm: the preference store already there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "engine/engine.h"
#include "engine/offscreen.h"
#include "engine/renderer.h"
#include "scene/game.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

void StartAndDraw(const fs::path& dataDir) {
  EngineOptions options;
  options.dataDir = dataDir;
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.builtFiles = ROTUNDA_BUILT_FILES_DIR;
  options.quiet = true;
  Engine engine(options);
  Game game(engine);
  engine.scene().Load();
  engine.RunFrame(1.0f / 60.0f);
  std::string error;
  auto target = OffscreenTarget::Create(&error);
  Renderer renderer(target->renderer(), engine.pictures(), engine.log());
  renderer.Draw(engine.scene());
  benchmark::DoNotOptimize(target->PixelAt(360, 640));
}

void BM_StartUpToFirstDrawnFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const bool warm = state.range(0) == 1;
  const fs::path dir = fs::temp_directory_path() / "rotunda-bench-startup";
  fs::remove_all(dir);
  if (warm) StartAndDraw(dir);
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      fs::remove_all(dir);
      state.ResumeTiming();
    }
    StartAndDraw(dir);
  }
  fs::remove_all(dir);
  state.SetLabel(warm ? "warm store; goal < 150 ms" : "new data directory; goal < 150 ms");
}
BENCHMARK(BM_StartUpToFirstDrawnFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace rotunda
