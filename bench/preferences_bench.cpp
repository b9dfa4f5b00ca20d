// The preference store's cost per frame: a write and its commit (an fsync with synchronous=FULL),
// a frame of 20 writes and its one commit, and a read (a map look-up, no SQL).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/sqlite_preferences.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

void PrefSetIntAndCommitFrame(benchmark::State& state) {
  TempFolder folder;
  RecordingLog log;
  auto store = SqlitePreferences::Open(folder / "preferences.sqlite", log);
  std::int32_t tokens = 0;
  for (auto _ : state) {
    store->SetInt("CurrentTokens", ++tokens);
    store->CommitFrame();
  }
  if (store->inMemoryOnly()) state.SkipWithError("the store fell back to memory");
}
BENCHMARK(PrefSetIntAndCommitFrame)->Unit(benchmark::kMicrosecond);

void PrefFrameOfTwentyWritesAndCommit(benchmark::State& state) {
  TempFolder folder;
  RecordingLog log;
  auto store = SqlitePreferences::Open(folder / "preferences.sqlite", log);
  std::vector<std::string> keys;
  for (int i = 0; i < 20; ++i) keys.push_back("key " + std::to_string(i));
  std::int32_t value = 0;
  for (auto _ : state) {
    for (const std::string& key : keys) store->SetInt(key, ++value);
    store->CommitFrame();
  }
  if (store->inMemoryOnly()) state.SkipWithError("the store fell back to memory");
}
BENCHMARK(PrefFrameOfTwentyWritesAndCommit)->Unit(benchmark::kMicrosecond);

void PrefGetInt(benchmark::State& state) {
  TempFolder folder;
  RecordingLog log;
  auto store = SqlitePreferences::Open(folder / "preferences.sqlite", log);
  for (int i = 0; i < 200; ++i) store->SetInt("key " + std::to_string(i), i);
  store->Save();
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt("key 117"));
}
BENCHMARK(PrefGetInt);

}  // namespace
}  // namespace rotunda
