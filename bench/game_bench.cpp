// The game itself: headless play with the bot (simulated seconds per wall-clock second; goal at
// least 5,000), and one drawn frame of play off-screen (goal under 4 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/engine.h"
#include "engine/offscreen.h"
#include "engine/renderer.h"
#include "scene/bot.h"
#include "scene/game.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

struct Session {
  explicit Session(const char* name) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    dir = fs::temp_directory_path() / name;
    fs::remove_all(dir);
    EngineOptions options;
    options.dataDir = dir;
    options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
    options.builtFiles = ROTUNDA_BUILT_FILES_DIR;
    options.quiet = true;
    engine = std::make_unique<Engine>(options);
    game = std::make_unique<Game>(*engine);
    bot = std::make_unique<Bot>(game->objects(), 7);
    engine->scene().Load();
  }
  ~Session() {
    bot.reset();
    game.reset();
    engine.reset();
    fs::remove_all(dir);
  }
  void Frame() {
    FrameInput& input = engine->input();
    input.BeginFrame();
    bot->BeforeFrame(++frame, input);
    engine->RunFrame(1.0f / 60.0f);
  }

  fs::path dir;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Game> game;
  std::unique_ptr<Bot> bot;
  std::int64_t frame = 0;
};

void BM_HeadlessPlayWithBot(benchmark::State& state) {
  Session session("rotunda-bench-play");
  for (auto _ : state) session.Frame();
  // Each frame is 1/60 s of game time.
  state.counters["simSecondsPerSecond"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
  state.SetLabel("goal >= 5000 simulated s per s");
}
BENCHMARK(BM_HeadlessPlayWithBot)->Unit(benchmark::kMicrosecond);

void BM_DrawnFrameOfPlayOffscreen(benchmark::State& state) {
  Session session("rotunda-bench-draw");
  for (int i = 0; i < 600; ++i) session.Frame();  // into a run: the menu is gone, a room turns
  std::string error;
  auto target = OffscreenTarget::Create(&error);
  Renderer renderer(target->renderer(), session.engine->pictures(), session.engine->log());
  renderer.Draw(session.engine->scene());  // makes the pictures once
  for (auto _ : state) {
    session.Frame();
    renderer.Draw(session.engine->scene());
    benchmark::DoNotOptimize(target->PixelAt(360, 640));
  }
  state.SetLabel("play frame and draw, 720 x 1280; goal < 4 ms");
}
BENCHMARK(BM_DrawnFrameOfPlayOffscreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rotunda
