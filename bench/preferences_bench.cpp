// The preference store's cost per frame: a write and its commit (an fsync with synchronous=FULL),
// a frame of 20 writes and its one commit (goal for both: under 200 us), and a read (a map
// look-up, no SQL). The store lives on the disk of the game's data directory (see suite.h).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sqlite_preferences.h"
#include "suite.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

// A fresh folder under PreferencesBenchParent(), removed with its store at the end.
class StoreFolder {
 public:
  StoreFolder() {
    std::filesystem::create_directories(PreferencesBenchParent());
    std::string pattern = (PreferencesBenchParent() / "rotunda-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a folder like " + pattern + "; choose --prefs-dir");
    path_ = pattern;
  }
  ~StoreFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void PrefSetIntAndCommitFrame(benchmark::State& state) {
  StoreFolder folder;
  RecordingLog log;
  auto store = SqlitePreferences::Open(folder / "preferences.sqlite", log);
  std::int32_t tokens = 0;
  for (auto _ : state) {
    store->SetInt("CurrentTokens", ++tokens);
    store->CommitFrame();
  }
  if (store->inMemoryOnly()) state.SkipWithError("the store fell back to memory");
}
BENCHMARK(PrefSetIntAndCommitFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void PrefFrameOfTwentyWritesAndCommit(benchmark::State& state) {
  StoreFolder folder;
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
BENCHMARK(PrefFrameOfTwentyWritesAndCommit)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void PrefGetInt(benchmark::State& state) {
  StoreFolder folder;
  RecordingLog log;
  auto store = SqlitePreferences::Open(folder / "preferences.sqlite", log);
  for (int i = 0; i < 200; ++i) store->SetInt("key " + std::to_string(i), i);
  store->Save();
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt("key 117"));
}
BENCHMARK(PrefGetInt);

}  // namespace
}  // namespace rotunda
