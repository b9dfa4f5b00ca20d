// The preference store's write and its commit against its floor: the same statements (BEGIN
// IMMEDIATE, one upsert, COMMIT) in bare SQLite, WAL mode and synchronous=FULL, on the same disk.
// Both start from a WAL past its first checkpoint, reused from its start as it is during play.
// Ours hands the write to the store's writer thread and waits for its commit (Save), so the
// figure holds the hand-over too. Goal: ours at most 1.2 times the floor.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/sqlite_preferences.h"
#include "suite.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

constexpr int kWarmUpCommits = 1200;  // past SQLite's checkpoint at 1000 WAL pages

class FloorFolder {
 public:
  FloorFolder() {
    std::filesystem::create_directories(PreferencesBenchParent());
    std::string pattern = (PreferencesBenchParent() / "rotunda-floor-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a folder like " + pattern + "; choose --prefs-dir");
    path_ = pattern;
  }
  ~FloorFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File() const { return (path_ / "preferences.sqlite").string(); }

 private:
  std::filesystem::path path_;
};

void StoreWriteAndItsCommit(benchmark::State& state) {
  FloorFolder folder;
  RecordingLog log;
  auto store = SqlitePreferences::Open(folder.File(), log);
  std::int32_t tokens = 0;
  for (int i = 0; i < kWarmUpCommits; ++i) {
    store->SetInt("CurrentTokens", ++tokens);
    store->Save();
  }
  for (auto _ : state) {
    store->SetInt("CurrentTokens", ++tokens);
    store->Save();
  }
  if (store->inMemoryOnly()) state.SkipWithError("the store fell back to memory");
}
BENCHMARK(StoreWriteAndItsCommit)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BareSqliteWriteAndItsCommit(benchmark::State& state) {
  FloorFolder folder;
  sqlite3* db = nullptr;
  if (sqlite3_open(folder.File().c_str(), &db) != SQLITE_OK) {
    state.SkipWithError("cannot open the bare database");
    return;
  }
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE preferences (key "
               "TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                     -1, &upsert, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  int tokens = 0;
  const auto once = [&] {
    sqlite3_step(begin);
    sqlite3_reset(begin);
    sqlite3_bind_text(upsert, 1, "CurrentTokens", -1, SQLITE_STATIC);
    sqlite3_bind_int(upsert, 2, ++tokens);
    sqlite3_step(upsert);
    sqlite3_reset(upsert);
    sqlite3_step(commit);
    sqlite3_reset(commit);
  };
  for (int i = 0; i < kWarmUpCommits; ++i) once();
  for (auto _ : state) once();
  for (sqlite3_stmt* s : {begin, upsert, commit}) sqlite3_finalize(s);
  sqlite3_close(db);
}
BENCHMARK(BareSqliteWriteAndItsCommit)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace
}  // namespace rotunda
