// The preference store on disk. Sections: helpers, the database, opening, reads and writes.
#include "engine/sqlite_preferences.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace rotunda {

namespace fs = std::filesystem;

namespace {

// Another program holding the file. Commits wait on the writer thread, never in a frame, but a
// long wait would hold every batch behind it.
constexpr int kBusyTimeoutMs = 100;
constexpr int kMaxAsideCounter = 1000;

// Why a file could not be used: a damaged file is moved aside, an unusable place is left alone.
enum class Trouble { None, Damaged, Unusable };

Trouble TroubleOf(int resultCode) {
  switch (resultCode & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return Trouble::Damaged;
    // Cannot open or write here (a read-only file system or file, no permission), busy or locked
    // by another program, disk full, I/O error: the file may be good, so it is never moved.
    default:
      return Trouble::Unusable;
  }
}

// "; its folder takes no writes (Read-only file system)" when that is so, else "".
std::string FolderHint(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (access(folder.c_str(), W_OK) == 0) return "";
  return "; its folder takes no writes (" + std::string(std::strerror(errno)) + ")";
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, sqlite3_column_bytes(statement, column)) : std::string();
}

// `text` with its line breaks as "; ": quick_check's verdict on a damaged page spans lines
// ("*** in database main ***\nOn tree page 5 ..."), and a log line must not.
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      line += "; ";
    } else {
      line += c;
    }
  }
  return line;
}

// "20240131-235959", local time, for the moved-aside file's name.
std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
  fs::path result = file;
  result += std::string(suffix);
  return result;
}

bool Exists(const fs::path& file) {
  std::error_code error;
  return fs::exists(fs::symlink_status(file, error));
}

bool IsFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(file, error));
}

// The size of a regular file; 0 when missing or not a file.
std::uintmax_t SizeOf(const fs::path& file) {
  std::error_code error;
  return IsFile(file) ? fs::file_size(file, error) : 0;
}

// A URI for sqlite3_open_v2 with SQLITE_OPEN_URI: "file:" and the path with '%', '?' and '#'
// escaped, then `query`.
std::string FileUri(const fs::path& file, std::string_view query) {
  std::string uri = "file:";
  for (const char c : file.string()) {
    if (c == '%' || c == '?' || c == '#') {
      constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xf];
    } else {
      uri += c;
    }
  }
  return uri + "?" + std::string(query);
}

bool NameTaken(const fs::path& file) {
  return Exists(file) || Exists(WithSuffix(file, "-wal")) || Exists(WithSuffix(file, "-shm"));
}

// Moves `file` and its WAL aside, the WAL first so that a fresh file never meets an old WAL.
// The -shm (an index SQLite rebuilds from the WAL) and an empty WAL (often made by SQLite while
// it tried the file) hold nothing, so they are removed rather than kept. Returns the new name;
// `error` is set when the main file could not be moved.
fs::path MoveAside(const fs::path& file, std::error_code& error) {
  const fs::path base = WithSuffix(file, ".corrupt-" + TimeStamp());
  fs::path aside = base;
  for (int counter = 2; NameTaken(aside) && counter <= kMaxAsideCounter; ++counter) {
    aside = WithSuffix(base, "-" + std::to_string(counter));
  }
  for (std::string_view companion : {"-wal", "-shm"}) {
    const fs::path from = WithSuffix(file, companion);
    if (!Exists(from)) continue;
    std::error_code ignored;
    if (companion == "-wal" && SizeOf(from) > 0) {
      fs::rename(from, WithSuffix(aside, companion), error);
      if (error) fs::remove(from, ignored);  // a stale WAL beside a fresh file would be replayed
    } else {
      fs::remove(from, error);
    }
    if (Exists(from)) return aside;  // `error` says why
    error.clear();
  }
  fs::rename(file, aside, error);
  return aside;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The database: one connection and the statements kept for the store's life.

class SqlitePreferences::Database {
 public:
  struct Opened {
    std::unique_ptr<Database> database;  // null on trouble
    ValueMap values;
    std::vector<std::string> warnings;  // rows skipped, WAL unavailable; the store still works
    Trouble trouble = Trouble::None;
    std::string reason;  // why it could not be used, for the log line
  };

  static Opened Open(const fs::path& file);
  // The values of a file that cannot be opened for writing (a read-only or full file system),
  // read without writing anything beside it; nullopt when they cannot be read either.
  static std::optional<ValueMap> ReadOnly(const fs::path& file);

  ~Database() {
    for (sqlite3_stmt* statement : {begin_, commit_, rollback_, upsert_, remove_}) {
      sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db_);
  }

  // Writes every pending change in one transaction. Returns "" or SQLite's message, after
  // rolling back so that the database keeps its last committed state.
  std::string Commit(const PendingMap& pending) {
    if (!Step(begin_)) return Failure();
    for (const auto& [key, value] : pending) {
      sqlite3_stmt* statement = value ? upsert_ : remove_;
      sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (value) BindValue(statement, 2, *value);
      const bool done = Step(statement);
      sqlite3_clear_bindings(statement);
      if (!done) return Failure();
    }
    if (!Step(commit_)) return Failure();
    return {};
  }

 private:
  explicit Database(sqlite3* db) : db_(db) {}

  // Runs a statement that returns no rows; false on failure, with the message in error_.
  bool Step(sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    if (result != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
    sqlite3_reset(statement);
    return result == SQLITE_DONE;
  }

  std::string Failure() {
    std::string message = error_;
    if (!sqlite3_get_autocommit(db_)) Step(rollback_);
    return message;
  }

  static void BindValue(sqlite3_stmt* statement, int index, const Value& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
      sqlite3_bind_int(statement, index, *number);
    } else {
      const auto& text = std::get<std::string>(value);
      sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_STATIC);
    }
  }

  // Each step below returns false with `reason` and `trouble` set.
  bool Check(Opened& opened);        // quick_check
  bool CheckSchema(Opened& opened);  // our table, or an empty database
  bool Configure(Opened& opened);    // WAL, full sync, the table when missing
  bool Load(Opened& opened);
  bool Prepare(Opened& opened);
  // `doing` says what failed ("cannot be read"), unless SQLite's code says what the file is.
  bool Fail(Opened& opened, std::string doing) {
    const int code = sqlite3_errcode(db_) & 0xff;
    if (code == SQLITE_NOTADB) doing = "is not an SQLite database";
    if (code == SQLITE_CORRUPT) doing = "is corrupt";
    opened.trouble = TroubleOf(code);
    // The system's word ("No space left on device") says more than SQLite's "disk I/O error".
    // Not for a file that cannot be opened: that word is about whichever companion file SQLite
    // tried last; the caller looks at the folder instead.
    const bool fromSystem = code == SQLITE_IOERR || code == SQLITE_FULL;
    const int systemError = fromSystem ? sqlite3_system_errno(db_) : 0;
    opened.reason = std::move(doing) + " (" + sqlite3_errmsg(db_) +
                    (systemError ? std::string(": ") + std::strerror(systemError) : "") + ")";
    return false;
  }
  bool Damaged(Opened& opened, std::string reason) {
    opened.trouble = Trouble::Damaged;
    opened.reason = std::move(reason);
    return false;
  }
  // Calls `row` for each row of `sql`; false when a step fails.
  template <typename Row>
  bool Query(const char* sql, Row row) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    sqlite3_finalize(statement);
    return result == SQLITE_DONE;
  }

  sqlite3* db_;
  std::string error_;
  bool needsTable_ = false;  // an empty database, new or found
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
};

SqlitePreferences::Database::Opened SqlitePreferences::Database::Open(const fs::path& file) {
  Opened opened;
  // SQLite deletes the WAL of an empty file unread. Our store's file is never empty once it has
  // a WAL (setting WAL mode writes its first page), so this is a cut store: keep both aside.
  if (const auto walSize = SizeOf(WithSuffix(file, "-wal"));
      IsFile(file) && SizeOf(file) == 0 && walSize > 0) {
    opened.trouble = Trouble::Damaged;
    opened.reason = "is empty (0 bytes) beside a WAL of " + std::to_string(walSize) + " bytes";
    return opened;
  }
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int result = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (db == nullptr) {
    opened.trouble = Trouble::Unusable;
    opened.reason = "SQLite is out of memory";
    return opened;
  }
  std::unique_ptr<Database> database(new Database(db));
  if (result != SQLITE_OK) {
    database->Fail(opened, "cannot be opened");
  } else if (database->Check(opened) && database->CheckSchema(opened) &&
             database->Configure(opened) && database->Load(opened) && database->Prepare(opened)) {
    opened.database = std::move(database);
    return opened;
  }
  // Keep a damaged file's WAL as it is for whoever looks at the moved-aside copy.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return opened;
}

std::optional<SqlitePreferences::ValueMap> SqlitePreferences::Database::ReadOnly(
    const fs::path& file) {
  if (!IsFile(file)) return std::nullopt;
  // mode=ro still needs a WAL index beside the file; immutable=1 needs none but skips the WAL,
  // so it is only right when no WAL holds commits.
  std::vector<std::string> uris = {FileUri(file, "mode=ro")};
  if (SizeOf(WithSuffix(file, "-wal")) == 0) uris.push_back(FileUri(file, "immutable=1"));
  for (const std::string& uri : uris) {
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(
        uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (db == nullptr) return std::nullopt;
    Database database(db);
    Opened opened;
    if (result == SQLITE_OK && database.Check(opened) && database.Load(opened)) {
      return std::move(opened.values);
    }
  }
  return std::nullopt;
}

// Check and CheckSchema only read, so that a damaged file is moved aside as it was found.
bool SqlitePreferences::Database::Check(Opened& opened) {
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  std::string verdict;
  const bool ran = Query("PRAGMA quick_check", [&](sqlite3_stmt* s) {
    if (verdict.empty()) verdict = ColumnText(s, 0);  // the first problem is enough to say why
  });
  // On a damaged page quick_check may name the problem and then fail itself: its words say more.
  if (!ran && (verdict.empty() || verdict == "ok")) return Fail(opened, "cannot be checked");
  if (verdict != "ok") return Damaged(opened, "is corrupt (quick_check: " + OneLine(verdict) + ")");
  return true;
}

bool SqlitePreferences::Database::CheckSchema(Opened& opened) {
  std::vector<std::string> tables;
  const bool listed = Query(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
      "ESCAPE '\\' ORDER BY name",
      [&](sqlite3_stmt* s) { tables.push_back(ColumnText(s, 0)); });
  if (!listed) return Fail(opened, "cannot be read");
  bool found = false;
  std::string names;
  for (const std::string& table : tables) {
    found = found || table == "preferences";
    names += (names.empty() ? "" : ", ") + table;
  }
  if (!found && !tables.empty()) {
    return Damaged(opened, "holds other tables (" + names + ") and no preferences table");
  }
  if (!found) {
    needsTable_ = true;
    return true;
  }
  std::string columns;
  bool keyIsPrimary = false;
  Query("PRAGMA table_info(preferences)", [&](sqlite3_stmt* s) {
    const std::string name = ColumnText(s, 1);
    if (name == "key") keyIsPrimary = sqlite3_column_int(s, 5) == 1;
    columns += (columns.empty() ? "" : ", ") + name;
  });
  if (columns != "key, value" || !keyIsPrimary) {
    return Damaged(opened, "has a preferences table of columns (" + columns +
                               "); expected (key, value) with key the primary key");
  }
  return true;
}

bool SqlitePreferences::Database::Configure(Opened& opened) {
  std::string mode;
  if (!Query("PRAGMA journal_mode=WAL", [&](sqlite3_stmt* s) { mode = ColumnText(s, 0); })) {
    return Fail(opened, "cannot be read");
  }
  if (mode != "wal") {
    opened.warnings.push_back("runs in journal mode \"" + mode +
                              "\" because this file system does not allow WAL; still safe, "
                              "but commits are slower");
  }
  // FULL: a commit is on disk when CommitFrame returns, so a power loss keeps it.
  if (sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Fail(opened, "cannot be configured");
  }
  // Untyped `value` keeps what is bound: an INTEGER stays an int, a TEXT stays a text.
  const char* create =
      "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL "
      "CHECK (typeof(value) IN ('integer', 'text'))) WITHOUT ROWID";
  if (needsTable_ && sqlite3_exec(db_, create, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Fail(opened, "cannot be written");
  }
  return true;
}

bool SqlitePreferences::Database::Load(Opened& opened) {
  const bool read = Query("SELECT key, value FROM preferences", [&](sqlite3_stmt* s) {
    std::string key = ColumnText(s, 0);
    const int type = sqlite3_column_type(s, 1);
    const sqlite3_int64 number = type == SQLITE_INTEGER ? sqlite3_column_int64(s, 1) : 0;
    const bool fits = number >= std::numeric_limits<std::int32_t>::min() &&
                      number <= std::numeric_limits<std::int32_t>::max();
    if (type == SQLITE_TEXT) {
      opened.values.emplace(std::move(key), ColumnText(s, 1));
    } else if (type == SQLITE_INTEGER && fits) {
      opened.values.emplace(std::move(key), static_cast<std::int32_t>(number));
    } else {
      opened.warnings.push_back("skipped key \"" + key +
                                "\": its value is neither a 32-bit int nor a text; it reads as "
                                "its default until written again");
    }
  });
  return read || Fail(opened, "cannot be read");
}

bool SqlitePreferences::Database::Prepare(Opened& opened) {
  const std::pair<sqlite3_stmt**, const char*> statements[] = {
      {&begin_, "BEGIN IMMEDIATE"},
      {&commit_, "COMMIT"},
      {&rollback_, "ROLLBACK"},
      {&upsert_,
       "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
       "ON CONFLICT (key) DO UPDATE SET value = excluded.value"},
      {&remove_, "DELETE FROM preferences WHERE key = ?1"},
  };
  for (const auto& [statement, sql] : statements) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) !=
        SQLITE_OK) {
      return Fail(opened, "cannot be prepared for writing");
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The writer: one thread that commits the batches the main thread hands it, in their order; or,
// without that thread, the main thread committing each batch as it hands it.

namespace {

// The values a commit left in the file, for the committed hook; its writes are never called
// (the hook gets it const).
class CommittedValues : public Preferences {
 public:
  using Map = std::map<std::string, std::variant<std::int32_t, std::string>, std::less<>>;
  explicit CommittedValues(Map values) : values(std::move(values)) {}

  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const override {
    const auto it = values.find(key);
    const auto* number = it == values.end() ? nullptr : std::get_if<std::int32_t>(&it->second);
    return number ? *number : defaultValue;
  }
  std::string GetString(std::string_view key, std::string_view defaultValue) const override {
    const auto it = values.find(key);
    const auto* text = it == values.end() ? nullptr : std::get_if<std::string>(&it->second);
    return text ? *text : std::string(defaultValue);
  }
  bool HasKey(std::string_view key) const override { return values.find(key) != values.end(); }
  void SetInt(std::string_view, std::int32_t) override {}
  void SetString(std::string_view, std::string_view) override {}
  void DeleteKey(std::string_view) override {}
  void Save() override {}

  Map values;
};

}  // namespace

class SqlitePreferences::Writer {
 public:
  // What the main thread logs: whether the last commit failed, and why.
  struct News {
    std::string error;         // SQLite's message of the last failure
    std::size_t heldKeys = 0;  // changed keys kept after the last failure; 0 after a success
  };

  Writer(std::unique_ptr<Database> database, ValueMap committed, Commits commits)
      : database_(std::move(database)), committed_(std::move(committed)) {
    if (commits == Commits::OnCallingThread) return;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread can start here: every batch is then committed as it is handed.
    }
  }
  // Commits every batch handed, then stops.
  ~Writer() {
    if (!thread_.joinable()) return;  // nothing waits: each batch was committed when handed
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void SetHook(CommittedHook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }

  // Queues a batch, then waits while more than `mostBehind` batches are uncommitted. Without a
  // writer thread, commits it (with a failure kept) on the calling thread.
  void Hand(std::int64_t frame, PendingMap changes, std::size_t mostBehind) {
    std::unique_lock lock(mutex_);
    queue_.push_back({frame, std::move(changes)});
    if (!thread_.joinable()) {
      CommitWaiting(lock);
      return;
    }
    wake_.notify_one();
    done_.wait(lock, [&] { return Behind() <= mostBehind; });
  }

  // Commits `changes` with every batch still waiting, and writes a failure kept, on the
  // calling thread once the writer's commit under way (if any) has returned: a caller that waits
  // anyway pays no hand-over to the writer and back.
  void CommitNow(std::int64_t frame, PendingMap changes) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return !busy_; });
    if (!changes.empty()) queue_.push_back({frame, std::move(changes)});
    if (!queue_.empty() || !held_.empty()) CommitWaiting(lock);
  }

  News news() const {
    std::lock_guard lock(mutex_);
    return news_;
  }

 private:
  struct Batch {
    std::int64_t frame;
    PendingMap changes;
  };

  std::size_t Behind() const { return queue_.size() + (busy_ ? 1 : 0); }

  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stop_ || (!queue_.empty() && !busy_); });
      if (queue_.empty()) return;
      CommitWaiting(lock);
    }
  }

  // Commits what waits, unlocking `lock` for the disk's work. One thread at a time (busy_).
  void CommitWaiting(std::unique_lock<std::mutex>& lock) {
    // Every batch waiting goes into one transaction: a slow disk then falls one commit behind,
    // not one commit a frame. The writes a failure kept go first, so later ones win.
    PendingMap work = std::move(held_);
    held_.clear();
    std::int64_t frame = heldFrame_;
    for (Batch& batch : queue_) {
      if (work.empty()) {
        work = std::move(batch.changes);  // the usual case, one batch: no copy
      } else {
        for (auto& [key, value] : batch.changes) work.insert_or_assign(key, std::move(value));
      }
      frame = batch.frame;
    }
    queue_.clear();
    busy_ = true;
    const CommittedHook hook = hook_;
    lock.unlock();

    const std::string error = work.empty() ? std::string() : database_->Commit(work);
    // The file's values are kept only for a hook, which is set before the first commit.
    if (error.empty() && !work.empty() && hook) {
      for (auto& [key, value] : work) {
        if (value) {
          committed_.values.insert_or_assign(key, *value);
        } else if (const auto it = committed_.values.find(key); it != committed_.values.end()) {
          committed_.values.erase(it);
        }
      }
      hook(frame, committed_);
    }

    lock.lock();
    busy_ = false;
    if (error.empty()) {
      news_.heldKeys = 0;
    } else {
      news_.error = error;
      news_.heldKeys = work.size();
      held_ = std::move(work);
      heldFrame_ = frame;
    }
    done_.notify_all();
    // Batches handed while this thread committed go next, on the writer.
    if (!queue_.empty()) wake_.notify_one();
  }

  std::unique_ptr<Database> database_;  // used by the thread that set busy_ only
  CommittedValues committed_;           // likewise
  mutable std::mutex mutex_;            // guards everything below
  std::condition_variable wake_;        // the writer: a batch, or stop
  std::condition_variable done_;        // the main thread: a commit returned
  std::vector<Batch> queue_;
  PendingMap held_;  // a failed commit's writes, tried again with the next batch
  std::int64_t heldFrame_ = 0;
  bool busy_ = false;  // a commit under way, outside the lock
  bool stop_ = false;
  CommittedHook hook_;
  News news_;
  std::thread thread_;  // last, so it starts after everything it uses
};

// ---------------------------------------------------------------------------------------------
// Opening.

SqlitePreferences::SqlitePreferences(fs::path path, Log& log) : path_(std::move(path)), log_(log) {}

SqlitePreferences::~SqlitePreferences() {
  if (!writer_) return;
  Save();
  const std::size_t lost = writer_->news().heldKeys;
  writer_.reset();
  if (lost > 0) {
    log_.Error("preferences: " + std::to_string(lost) +
               " changed keys are lost: " + path_.string() + " could not take them before closing");
  }
}

std::unique_ptr<SqlitePreferences> SqlitePreferences::Open(const fs::path& file, Log& log,
                                                           Commits commits) {
  std::unique_ptr<SqlitePreferences> store(new SqlitePreferences(file, log));
  const std::string inMemory = "; keeping preferences in memory only, nothing will be kept";
  try {
    std::error_code error;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
    if (error) {
      log.Error("preferences: cannot create the folder " + file.parent_path().string() + " (" +
                error.message() + ")" + inMemory);
      return store;
    }
    // A start killed between making the file and its first page leaves it empty: nothing was
    // kept in it, but the player should hear why the progress starts over.
    bool wasEmpty = IsFile(file) && SizeOf(file) == 0;
    Database::Opened opened = Database::Open(file);
    if (opened.trouble == Trouble::Damaged && IsFile(file)) {
      const fs::path aside = MoveAside(file, error);
      if (error) {
        log.Error("preferences: " + file.string() + " " + opened.reason +
                  " and cannot be moved aside to " + aside.string() + " (" + error.message() + ")" +
                  inMemory);
        return store;
      }
      log.Error("preferences: " + file.string() + " " + opened.reason + "; moved it aside to " +
                aside.string() + " and started an empty store");
      opened = Database::Open(file);
      wasEmpty = false;
    }
    if (!opened.database) {
      // A good file in a place that takes no writes still gives this run the player's values.
      std::optional<ValueMap> values;
      if (opened.trouble == Trouble::Unusable) values = Database::ReadOnly(file);
      const std::string readBack =
          values ? ", starting from the " + std::to_string(values->size()) + " values read from it"
                 : "";
      log.Error("preferences: cannot use " + file.string() + ": it " + opened.reason +
                FolderHint(file) + "; keeping preferences in memory only" + readBack +
                ", nothing will be kept");
      if (values) store->values_ = std::move(*values);
      return store;
    }
    if (wasEmpty && opened.values.empty()) {
      opened.warnings.push_back(
          "was empty (0 bytes), as a start cut short leaves it; started an empty store in it");
    }
    for (const std::string& warning : opened.warnings) {
      log.Warning("preferences: " + file.string() + " " + warning);
    }
    store->values_ = opened.values;
    store->writer_ =
        std::make_unique<Writer>(std::move(opened.database), std::move(opened.values), commits);
  } catch (const std::exception& e) {
    store->writer_.reset();
    log.Error("preferences: cannot open " + file.string() + " (" + e.what() + ")" + inMemory);
  }
  return store;
}

// ---------------------------------------------------------------------------------------------
// Reads and writes.

std::int32_t SqlitePreferences::GetInt(std::string_view key, std::int32_t defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const auto* number = std::get_if<std::int32_t>(&it->second);
  return number ? *number : defaultValue;
}

std::string SqlitePreferences::GetString(std::string_view key,
                                         std::string_view defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::string(defaultValue);
  const auto* text = std::get_if<std::string>(&it->second);
  return text ? *text : std::string(defaultValue);
}

bool SqlitePreferences::HasKey(std::string_view key) const {
  return values_.find(key) != values_.end();
}

void SqlitePreferences::SetInt(std::string_view key, std::int32_t value) { Write(key, value); }

void SqlitePreferences::SetString(std::string_view key, std::string_view value) {
  Write(key, Value(std::in_place_type<std::string>, value));
}

void SqlitePreferences::DeleteKey(std::string_view key) {
  if (HasKey(key)) Write(key, std::nullopt);
}

// Looks up before inserting so that rewriting a known key allocates no new key. A write of the
// value the store already holds, with nothing pending for the key, costs no commit: components
// that rewrite a key every frame would otherwise commit every frame.
void SqlitePreferences::Write(std::string_view key, std::optional<Value> value) {
  if (value && !pending_.contains(key)) {
    const auto it = values_.find(key);
    if (it != values_.end() && it->second == *value) return;
  }
  if (!value) {
    if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
  } else if (const auto it = values_.find(key); it != values_.end()) {
    it->second = *value;
  } else {
    values_.emplace(std::string(key), *value);
  }
  if (!writer_) return;
  if (const auto it = pending_.find(key); it != pending_.end()) {
    it->second = std::move(value);
  } else {
    pending_.emplace(std::string(key), std::move(value));
  }
}

bool SqlitePreferences::CommitFrame(std::int64_t frame) {
  if (!writer_) return false;
  LogWriterNews();
  if (pending_.empty()) return false;
  lastFrame_ = frame;
  PendingMap batch;
  batch.swap(pending_);
  writer_->Hand(frame, std::move(batch), kMostFramesBehind);
  LogWriterNews();  // a commit made on this thread says at once how it went
  return true;
}

void SqlitePreferences::OnCommitted(CommittedHook hook) {
  if (writer_) writer_->SetHook(std::move(hook));
}

void SqlitePreferences::LogWriterNews() {
  const Writer::News news = writer_->news();
  // A failure is news when it came after the last success seen; a success, after a failure.
  const bool failing = news.heldKeys > 0;
  if (failing && !lastCommitFailed_) {
    log_.Error("preferences: cannot commit " + std::to_string(news.heldKeys) + " changed keys to " +
               path_.string() + " (" + news.error +
               "); keeping them and trying again with the next frame's writes");
  } else if (!failing && lastCommitFailed_) {
    log_.Info("preferences: commits to " + path_.string() + " work again");
  }
  lastCommitFailed_ = failing;
}

void SqlitePreferences::Save() {
  if (!writer_) return;
  PendingMap batch;
  batch.swap(pending_);
  writer_->CommitNow(lastFrame_, std::move(batch));
  LogWriterNews();
}

}  // namespace rotunda
