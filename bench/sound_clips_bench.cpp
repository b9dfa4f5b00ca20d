// Start-up cost of the game's sounds: synthesising every clip one after another (the CPU time;
// the goal: under 100 ms in all), each clip on its own to show where the time goes, and the
// wall time of AddGameClips, which makes them in parallel.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "engine/mixer_audio.h"
#include "scene/sound_clips.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

void SynthesiseAllClips(benchmark::State& state) {
  std::size_t samples = 0;
  for (auto _ : state) {
    samples = 0;
    for (const std::string& name : ClipNames()) {
      auto clip = SynthesiseClip(name);
      samples += clip.size();
      benchmark::DoNotOptimize(clip.data());
    }
  }
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(SynthesiseAllClips)->Unit(benchmark::kMillisecond);

void SynthesiseOneClip(benchmark::State& state, const char* name) {
  for (auto _ : state) {
    auto clip = SynthesiseClip(name);
    benchmark::DoNotOptimize(clip.data());
  }
}
BENCHMARK_CAPTURE(SynthesiseOneClip, shoot, "shoot")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SynthesiseOneClip, hit_fire, "hit_fire")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SynthesiseOneClip, hit_ice, "hit_ice")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SynthesiseOneClip, music_gameplay, "music_gameplay")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SynthesiseOneClip, music_tutorial, "music_tutorial")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SynthesiseOneClip, jingle_win, "jingle_win")->Unit(benchmark::kMillisecond);

// Start-up's share: reading the clips the build wrote, against synthesising them all.
void AddGameClipsToAMixer(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  RecordingLog log;
  AudioMixer mixer(log);
  const std::filesystem::path built =
      std::filesystem::temp_directory_path() / "rotunda-bench-clips";
  std::filesystem::create_directories(built);
  if (state.range(0) == 1)
    for (const std::string& name : ClipNames())
      WriteWav(built / (name + ".wav"), SynthesiseClip(name), kClipSampleRate);
  for (auto _ : state) AddGameClips(mixer, state.range(0) == 1 ? built : "/nonexistent", log);
  std::filesystem::remove_all(built);
  state.SetLabel(state.range(0) == 1 ? "from built files" : "synthesised");
}
BENCHMARK(AddGameClipsToAMixer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace rotunda
