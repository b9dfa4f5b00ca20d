// The preference store's cost per frame: a write and its commit (an fsync with synchronous=FULL)
// and a frame of 20 writes and its one commit, each against the same statements in a bare SQLite
// program (goal: at most 1.2 times as long), and a read (a map look-up, no SQL). The store lives
// on the disk of the game's data directory (see suite.h). Each side runs long enough for its WAL
// to be checkpointed and reused, as play leaves it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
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
BENCHMARK(PrefSetIntAndCommitFrame)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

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
BENCHMARK(PrefFrameOfTwentyWritesAndCommit)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

// The store's statements on a bare connection, configured as the store configures its own: WAL,
// synchronous=FULL, the same table, the statements prepared once.
class BareStore {
 public:
  explicit BareStore(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file.string());
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec(
        "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL "
        "CHECK (typeof(value) IN ('integer', 'text'))) WITHOUT ROWID");
    Prepare(&begin_, "BEGIN IMMEDIATE");
    Prepare(&commit_, "COMMIT");
    Prepare(&upsert_,
            "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
            "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  }
  ~BareStore() {
    for (sqlite3_stmt* s : {begin_, commit_, upsert_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  BareStore(const BareStore&) = delete;
  BareStore& operator=(const BareStore&) = delete;

  void Begin() { Step(begin_); }
  void Upsert(const std::string& key, std::int32_t value) {
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, value);
    Step(upsert_);
  }
  void Commit() { Step(commit_); }

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("bare SQLite: ") + sqlite3_errmsg(db_));
  }
  void Prepare(sqlite3_stmt** statement, const char* sql) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error(std::string("bare SQLite: ") + sqlite3_errmsg(db_));
  }
  void Step(sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE)
      throw std::runtime_error(std::string("bare SQLite: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

void BareSqliteWriteAndCommit(benchmark::State& state) {
  StoreFolder folder;
  BareStore store(folder / "bare.sqlite");
  const std::string key = "CurrentTokens";
  std::int32_t tokens = 0;
  for (auto _ : state) {
    store.Begin();
    store.Upsert(key, ++tokens);
    store.Commit();
  }
}
BENCHMARK(BareSqliteWriteAndCommit)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

void BareSqliteTwentyWritesAndCommit(benchmark::State& state) {
  StoreFolder folder;
  BareStore store(folder / "bare.sqlite");
  std::vector<std::string> keys;
  for (int i = 0; i < 20; ++i) keys.push_back("key " + std::to_string(i));
  std::int32_t value = 0;
  for (auto _ : state) {
    store.Begin();
    for (const std::string& key : keys) store.Upsert(key, ++value);
    store.Commit();
  }
}
BENCHMARK(BareSqliteTwentyWritesAndCommit)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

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
