// The preference store on disk: one SQLite file in the data directory, read from memory and
// committed once per frame that wrote, on a writer thread of its own (in a build without threads,
// the browser's, on the calling thread before CommitFrame returns).
//
// [x] typed reads with a default from an in-memory map (no SQL on a read)
// [x] writes visible at once; each frame's writes handed to the writer in one batch (CommitFrame)
//     and committed there in one transaction, so no frame waits on the disk; Save() waits
// [x] WAL mode, synchronous=FULL: a crash or power loss keeps every committed frame, never half
// [x] a damaged file (not a database, corrupt, cut short, wrong table shape) is moved aside with
//     its WAL, byte for byte, and logged
// [x] an unusable place (read-only, full, no permission) falls back to memory with one log line,
//     starting from the file's values when they can still be read
// [x] a failed commit (disk full, locked) keeps its writes and retries with the next batch
// [ ] encryption, [ ] writes from several threads (the engine's main thread only), [ ] listing
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/log.h"
#include "platform/preferences.h"

namespace rotunda {

class SqlitePreferences : public Preferences {
 public:
  // Never fails and never throws: creates the folder and the file when missing, moves a damaged
  // file aside to "<name>.corrupt-YYYYMMDD-HHMMSS", and falls back to memory when the file
  // cannot be used at all (a file that cannot be written is read, never moved). `log` must
  // outlive the store.
  // `commits` says where CommitFrame's batches are committed: on the store's writer thread, or
  // on the calling thread before CommitFrame returns. The writer needs threads; where none can
  // start, the store commits on the calling thread.
  enum class Commits { OnWriterThread, OnCallingThread };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  static constexpr Commits kDefaultCommits = Commits::OnCallingThread;
#else
  static constexpr Commits kDefaultCommits = Commits::OnWriterThread;
#endif
  static std::unique_ptr<SqlitePreferences> Open(const std::filesystem::path& file, Log& log,
                                                 Commits commits = kDefaultCommits);

  ~SqlitePreferences() override;  // commits what is pending
  SqlitePreferences(const SqlitePreferences&) = delete;
  SqlitePreferences& operator=(const SqlitePreferences&) = delete;

  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const override;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const override;
  void SetInt(std::string_view key, std::int32_t value) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) const override;
  void DeleteKey(std::string_view key) override;
  // Commits what is pending and what the writer still holds before it returns, on this thread.
  void Save() override;

  // Hands this frame's writes, tagged `frame`, to the writer, which commits them in one
  // transaction (committed before it returns when the store commits on the calling thread); a
  // frame with no write costs nothing. The engine calls it at the end of every
  // frame. It waits for the disk only when more than kMostFramesBehind batches are still
  // uncommitted. A failed commit is logged here, once per run of failures, and its writes go
  // again with the next batch. True when it handed writes; false for none or in memory.
  bool CommitFrame(std::int64_t frame = 0);

  // Called after each commit that reached the file, on the thread that made it (the writer, or
  // the caller of Save, or of CommitFrame when the store commits there), with the last frame it
  // holds and the values the file now holds. Set before the first CommitFrame.
  using CommittedHook = std::function<void(std::int64_t frame, const Preferences& committed)>;
  void OnCommitted(CommittedHook hook);

  // A writer that fell this many batches behind (a disk taking seconds per sync) holds up the
  // next frame until it catches up. At 60 frames a second that is half a second of play: far
  // above the slowest sync seen on phone flash (tens of milliseconds), so a frame never waits in
  // normal play, and low enough that the progress not yet on disk stays a moment's worth.
  static constexpr std::size_t kMostFramesBehind = 30;

  bool inMemoryOnly() const { return writer_ == nullptr; }  // nothing will be kept
  std::filesystem::path path() const { return path_; }

 private:
  using Value = std::variant<std::int32_t, std::string>;
  using ValueMap = std::map<std::string, Value, std::less<>>;
  // A pending change per key: the latest value, or nullopt for a delete.
  using PendingMap = std::map<std::string, std::optional<Value>, std::less<>>;
  class Database;  // the SQLite connection and its prepared statements
  class Writer;    // the thread that commits, and what it shares with the main thread

  SqlitePreferences(std::filesystem::path path, Log& log);
  void Write(std::string_view key, std::optional<Value> value);
  void LogWriterNews();  // the writer's failures and recoveries, on the main thread

  std::filesystem::path path_;
  Log& log_;                        // not owned; outlives the store
  std::unique_ptr<Writer> writer_;  // null when in memory only; owns the database
  ValueMap values_;
  PendingMap pending_;
  std::int64_t lastFrame_ = 0;     // the last frame handed, for Save's batch
  bool lastCommitFailed_ = false;  // so a lasting failure logs once, not every frame
};

}  // namespace rotunda
