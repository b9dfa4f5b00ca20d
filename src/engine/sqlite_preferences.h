// The preference store on disk: one SQLite file in the data directory, read from memory and
// committed once per frame that wrote.
//
// [x] typed reads with a default from an in-memory map (no SQL on a read)
// [x] writes visible at once, committed in one transaction per frame (CommitFrame), Save() at once
// [x] WAL mode, synchronous=FULL: a crash or power loss keeps every committed frame, never half
// [x] a damaged file (not a database, corrupt, cut short, wrong table shape) is moved aside with
//     its WAL, byte for byte, and logged
// [x] an unusable place (read-only, full, no permission) falls back to memory with one log line,
//     starting from the file's values when they can still be read
// [x] a failed commit (disk full, locked) keeps its writes and retries on the next commit
// [ ] encryption, [ ] several threads (the engine's main thread only), [ ] listing the keys
#pragma once

#include <cstdint>
#include <filesystem>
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
  static std::unique_ptr<SqlitePreferences> Open(const std::filesystem::path& file, Log& log);

  ~SqlitePreferences() override;  // commits what is pending
  SqlitePreferences(const SqlitePreferences&) = delete;
  SqlitePreferences& operator=(const SqlitePreferences&) = delete;

  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const override;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const override;
  void SetInt(std::string_view key, std::int32_t value) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) const override;
  void DeleteKey(std::string_view key) override;
  void Save() override;  // commits at once

  // Commits this frame's writes in one transaction; a frame with no write costs nothing. The
  // frame loop calls it at the end of every frame. A failed commit logs SQLite's message once per
  // run of failures and keeps the writes for the next call. True when this call committed writes
  // to the file (on disk when it returns); false for nothing to commit, in memory or a failure.
  bool CommitFrame();

  bool inMemoryOnly() const { return database_ == nullptr; }  // nothing will be kept
  std::filesystem::path path() const { return path_; }

 private:
  using Value = std::variant<std::int32_t, std::string>;
  using ValueMap = std::map<std::string, Value, std::less<>>;
  // A pending change per key: the latest value, or nullopt for a delete.
  using PendingMap = std::map<std::string, std::optional<Value>, std::less<>>;
  class Database;  // the SQLite connection and its prepared statements

  SqlitePreferences(std::filesystem::path path, Log& log);
  void Write(std::string_view key, std::optional<Value> value);

  std::filesystem::path path_;
  Log& log_;                            // not owned; outlives the store
  std::unique_ptr<Database> database_;  // null when in memory only
  ValueMap values_;
  PendingMap pending_;
  bool lastCommitFailed_ = false;  // so a lasting failure logs once, not every frame
};

}  // namespace rotunda
