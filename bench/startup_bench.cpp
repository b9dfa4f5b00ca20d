// Start-up to the first drawn frame: the services, the sound clips read from the build, the whole
// scene made and loaded, one frame run and drawn off-screen with every picture it shows made.
// Cold: a new data directory; warm: the preference store and the caches already there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/engine.h"
#include "engine/offscreen.h"
#include "engine/renderer.h"
#include "scene/game.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

// Everything a start-up makes, kept so that taking it down is not timed.
struct Started {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Game> game;
  std::unique_ptr<OffscreenTarget> target;
  std::unique_ptr<Renderer> renderer;
  ~Started() {
    renderer.reset();
    target.reset();
    game.reset();
    engine.reset();
  }
};

std::unique_ptr<Started> StartAndDraw(const fs::path& dataDir) {
  EngineOptions options;
  options.dataDir = dataDir;
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.builtFiles = ROTUNDA_BUILT_FILES_DIR;
  options.quiet = true;
  auto s = std::make_unique<Started>();
  s->engine = std::make_unique<Engine>(options);
  s->game = std::make_unique<Game>(*s->engine);
  s->engine->Frame();
  std::string error;
  s->target = OffscreenTarget::Create(&error);
  s->renderer =
      std::make_unique<Renderer>(s->target->renderer(), s->engine->pictures(), s->engine->log());
  s->renderer->Draw(s->engine->scene());
  benchmark::DoNotOptimize(s->target->PixelAt(360, 640));
  return s;
}

void BM_StartUpToFirstDrawnFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const bool warm = state.range(0) == 1;
  const fs::path dir = fs::temp_directory_path() / "rotunda-bench-startup";
  fs::remove_all(dir);
  if (warm) StartAndDraw(dir);
  for (auto _ : state) {
    auto started = StartAndDraw(dir);
    state.PauseTiming();
    started.reset();  // the audio device's close waits for its thread: not start-up
    if (!warm) fs::remove_all(dir);
    state.ResumeTiming();
  }
  fs::remove_all(dir);
  state.SetLabel(warm ? "warm store; goal < 150 ms" : "new data directory; goal < 150 ms");
}
BENCHMARK(BM_StartUpToFirstDrawnFrame)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace rotunda
