// The game itself: headless play with the bot (simulated seconds per wall-clock second; goal at
// least 5,000), and one frame of play run and drawn off-screen at 720 x 1280 (goal under 4 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/offscreen.h"
#include "engine/renderer.h"
#include "play_session.h"

namespace rotunda {
namespace {

// Ten minutes of game time from the start, menus, runs, losses and all, as
// `rotunda --headless --bot --frames 36000` plays them.
constexpr int kHeadlessFrames = 36000;
// Five seconds of play drawn, the same stretch in every repetition (the bot's seed is fixed).
constexpr int kDrawnFrames = 300;

void BM_HeadlessPlayWithBot(benchmark::State& state) {
  PlaySession session("rotunda-bench-play");
  for (auto _ : state) session.Frame();
  state.counters["simSecondsPerSecond"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * PlaySession::kFrameTime,
                         benchmark::Counter::kIsRate);
  state.SetLabel("from the menu on; goal >= 5000 simulated s per s");
}
BENCHMARK(BM_HeadlessPlayWithBot)->Unit(benchmark::kMicrosecond)->Iterations(kHeadlessFrames);

void BM_DrawnFrameOfPlayOffscreen(benchmark::State& state) {
  PlaySession session("rotunda-bench-draw");
  session.Frames(PlaySession::kFramesIntoARun);
  std::string error;
  auto target = OffscreenTarget::Create(&error);
  if (!target) {
    state.SkipWithError(("cannot draw off-screen: " + error).c_str());
    return;
  }
  Renderer renderer(target->renderer(), session.engine->pictures(), session.engine->log());
  renderer.Draw(session.engine->scene());  // makes the pictures once
  for (auto _ : state) {
    session.Frame();
    renderer.Draw(session.engine->scene());
    benchmark::DoNotOptimize(target->PixelAt(360, 640));  // waits for the software renderer
  }
  state.SetLabel("play frame and draw, 720 x 1280; goal < 4 ms");
}
BENCHMARK(BM_DrawnFrameOfPlayOffscreen)->Unit(benchmark::kMillisecond)->Iterations(kDrawnFrames);

}  // namespace
}  // namespace rotunda
