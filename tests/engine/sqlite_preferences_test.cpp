// The preference store on disk: round trips across a reopen, commit per frame, crashes, damaged
// files and unusable folders.
#include "engine/sqlite_preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

// Checks a preference store by writing through one instance and then looking at the file through a
// second store or a raw SQLite connection. A write is staged by SetInt, SetString or DeleteKey,
// handed over by CommitFrame or Save, and reported through the OnCommitted hook, which may run on
// a writer thread. Failures are provoked from outside the store: by a second connection holding
// the write lock, a killed child process, damaged bytes, an unusable folder, or a SQLite file
// system whose syncs can be held back. Stores opened through the fixture share its log, so counts
// of log lines cover them all together.
class SqlitePreferencesTest : public ::testing::Test {
 protected:
  std::unique_ptr<SqlitePreferences> Open() { return SqlitePreferences::Open(file, log); }

  // Runs `sql` on the file through a connection of its own.
  void Sql(const std::string& sql) {
    // sqlite3_open creates a missing file but not a missing folder, so the caller makes the folder
    // first. A failed ASSERT here leaves only this helper, not the test that called it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // The folder has to stay declared before the file path, because members are initialised in
  // declaration order and the path is built from the folder.
  TempFolder folder;
  fs::path file = folder / "data" / "preferences.sqlite";  // its folder does not exist yet
  RecordingLog log;
};

// A file that cannot be opened reads as an empty string. The damage test relies on this to tell
// that a case has no WAL.
std::string ReadBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed at the end of its statement and the bytes
// are in the file before the caller opens a store on it.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(SqlitePreferencesTest, IntsAndTextsComeBackUnchangedAfterAReopen) {
  struct IntCase {
    std::string key;
    std::int32_t value;
  };
  struct TextCase {
    std::string key;
    std::string value;
  };
  // The two limits would show any narrowing or sign loss on the way to the file and back. The key
  // with SQL in it would break a statement put together by pasting strings.
  const IntCase ints[] = {
      {"zero", 0},
      {"minus one", -1},
      {"smallest", std::numeric_limits<std::int32_t>::min()},
      {"largest", std::numeric_limits<std::int32_t>::max()},
      {"'; DROP TABLE preferences; --", 7},
  };
  // The text with a NUL is built with its length, 3, because a string made from the literal alone
  // would end after "a". The empty text must come back as "" and not as the default, which is what
  // a lost key would give.
  const TextCase texts[] = {
      {"empty", ""},
      {"unicode", "Zoë's ✓ 日本語 🎲"},
      {"quotes", "it's \"quoted\" `back` 'single'"},
      {"sql", "'); DELETE FROM preferences; --"},
      {"nul inside", std::string("a\0b", 3)},
      {"long", std::string(100000, 'x')},
  };
  {
    auto store = Open();
    ASSERT_FALSE(store->inMemoryOnly());
    for (const IntCase& c : ints) store->SetInt(c.key, c.value);
    for (const TextCase& c : texts) store->SetString(c.key, c.value);
  }  // the destructor commits
  auto store = Open();
  // The defaults passed to the reads differ from every stored value, so a missing key cannot pass
  // for a stored one.
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store->GetInt(c.key, 12345), c.value);
  }
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store->GetString(c.key, "default"), c.value);
  }
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(SqlitePreferencesTest, AWriteReachesTheFileOnceItsFrameIsCommittedOrAtSave) {
  auto store = Open();
  std::mutex mutex;
  std::condition_variable committed;
  std::vector<std::pair<std::int64_t, std::int32_t>> frames;  // frame, its committed tokens
  // The hook runs while the test thread is at work, so both sides take the mutex around the
  // vector. It reads the token count from the values it is given, not from the store, which may
  // already hold later writes.
  store->OnCommitted([&](std::int64_t frame, const Preferences& values) {
    std::lock_guard lock(mutex);
    frames.emplace_back(frame, values.GetInt("CurrentTokens"));
    committed.notify_all();
  });
  store->SetInt("CurrentTokens", 5);
  EXPECT_EQ(store->GetInt("CurrentTokens"), 5) << "a write is visible at once";
  EXPECT_FALSE(Open()->HasKey("CurrentTokens")) << "not on disk before the frame's commit";

  EXPECT_TRUE(store->CommitFrame(7));
  {
    // The predicate covers a hook that ran before the wait began, when the notification would
    // otherwise be missed. The scope gives the mutex back before the store is used again, since a
    // hook needs it to finish.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        committed.wait_for(lock, std::chrono::seconds(10), [&] { return !frames.empty(); }));
    EXPECT_EQ(frames.front(), std::make_pair(std::int64_t{7}, 5));
  }
  EXPECT_EQ(Open()->GetInt("CurrentTokens"), 5) << "on disk once the hook names its frame";

  store->SetString("PlayerGUID", "abc");
  store->Save();
  EXPECT_EQ(Open()->GetString("PlayerGUID"), "abc");
}

// The browser build has no threads: there each frame's batch is committed by CommitFrame itself,
// with the same promises (in the file when the hook names it, a failure kept and tried again).
TEST_F(SqlitePreferencesTest, WithoutAWriterThreadCommitFrameCommitsBeforeItReturns) {
  auto store = SqlitePreferences::Open(file, log, SqlitePreferences::Commits::OnCallingThread);
  std::vector<std::pair<std::int64_t, std::int32_t>> frames;  // frame, its committed tokens
  const std::thread::id caller = std::this_thread::get_id();
  // No mutex is needed here: the hook is checked to run on the thread that called CommitFrame.
  store->OnCommitted([&](std::int64_t frame, const Preferences& values) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    frames.emplace_back(frame, values.GetInt("CurrentTokens"));
  });
  store->SetInt("CurrentTokens", 5);
  EXPECT_TRUE(store->CommitFrame(3));
  ASSERT_EQ(frames.size(), 1u) << "committed within CommitFrame";
  EXPECT_EQ(frames.front(), std::make_pair(std::int64_t{3}, 5));
  EXPECT_EQ(Open()->GetInt("CurrentTokens"), 5);

  sqlite3* blocker = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, so the commits of
  // frames 4 and 5 fail until the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->SetInt("CurrentTokens", 6);
  store->CommitFrame(4);
  store->SetInt("first", 1);
  store->CommitFrame(5);
  EXPECT_EQ(frames.size(), 1u) << "no hook for a failed commit";
  ASSERT_EQ(log.lines.size(), 1u) << "one line per run of failures, not one per frame";
  EXPECT_TRUE(log.Contains("database is locked")) << log.lines[0];

  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  store->SetString("second", "two");
  store->CommitFrame(6);
  EXPECT_TRUE(log.Contains("work again"));
  ASSERT_EQ(frames.size(), 2u);
  // The first 6 is the frame number and the second the token count. That count was set in frame 4,
  // whose commit failed, so seeing it here shows that the batch was kept and went in with frame 6.
  EXPECT_EQ(frames.back(), std::make_pair(std::int64_t{6}, 6)) << "the kept writes went too";
  auto reopened = Open();
  EXPECT_EQ(reopened->GetInt("first"), 1);
  EXPECT_EQ(reopened->GetString("second"), "two");
}

// A component that rewrites a key every frame must not cost a commit every frame; a value
// changed and changed back within a frame still ends up as the last one written.
TEST_F(SqlitePreferencesTest, RewritingTheStoredValueCommitsNothing) {
  auto store = Open();
  store->SetString("END-TIME", "05:59:59");
  store->Save();
  const fs::path wal = file.string() + "-wal";
  // This throws if there is no WAL, so the test also needs the store to use one. A commit would
  // append to the WAL, which makes an unchanged size after ten frames the sign that nothing was
  // written.
  const auto size = fs::file_size(wal);
  for (int frame = 0; frame < 10; ++frame) {
    store->SetString("END-TIME", "05:59:59");
    EXPECT_FALSE(store->CommitFrame()) << "nothing handed to the writer";
  }
  store->Save();
  EXPECT_EQ(fs::file_size(wal), size);

  store->SetString("END-TIME", "05:59:58");
  store->SetString("END-TIME", "05:59:59");
  store->CommitFrame();
  // No wait for the writer is needed: whether or not the frame's commit has landed, the only
  // values the file may hold for this key are the old and the new "05:59:59". The passing
  // "05:59:58" must never be seen.
  EXPECT_EQ(Open()->GetString("END-TIME"), "05:59:59");
}

TEST_F(SqlitePreferencesTest, ADeletedKeyReadsAsTheDefaultAlsoAfterAReopen) {
  auto store = Open();
  store->SetString("END-TIME", "06:00:00");
  store->SetInt("NumberOfGameOpen", 3);
  store->SetInt("written and deleted in one frame", 1);
  // The writes get a frame of their own, so the deletes below act on keys that were already handed
  // over, not on writes still staged.
  store->CommitFrame();

  store->DeleteKey("END-TIME");
  store->DeleteKey("NumberOfGameOpen");
  store->SetInt("NumberOfGameOpen", 4);  // deleted, then written again in the same frame
  store->DeleteKey("written and deleted in one frame");
  store->DeleteKey("never written");
  EXPECT_FALSE(store->HasKey("END-TIME"));
  EXPECT_EQ(store->GetString("END-TIME", "later"), "later");
  store->CommitFrame();
  // Destroying the store first matters: in the assignment below, Open() runs before the old store
  // would be released, so the new one could read the file ahead of the last commit.
  store.reset();

  store = Open();
  EXPECT_FALSE(store->HasKey("END-TIME"));
  EXPECT_EQ(store->GetString("END-TIME", "later"), "later");
  EXPECT_EQ(store->GetInt("NumberOfGameOpen"), 4);
  EXPECT_FALSE(store->HasKey("written and deleted in one frame"));
}

TEST_F(SqlitePreferencesTest, AReadOfTheOtherKindGivesTheDefaultAndKeysDifferByCase) {
  {
    auto store = Open();
    store->SetInt("CurrentTokens", 3);
    // The text starts with a digit on purpose. SQLite's own cast would turn "7Rare" into 7,
    // whereas GetInt has to return the default, -5.
    store->SetString("PlayerName", "7Rare");
    store->SetInt("common", 1);
    store->SetInt("Common", 2);
    // One key is written as both kinds before anything is committed. The later kind must replace
    // the earlier one, so after the reopen the text read gives its default and the int read gives
    // 9.
    store->SetString("kind changes", "text first");
    store->SetInt("kind changes", 9);
  }
  auto store = Open();
  EXPECT_EQ(store->GetString("CurrentTokens", "none"), "none");
  EXPECT_EQ(store->GetInt("PlayerName", -5), -5);
  EXPECT_TRUE(store->HasKey("PlayerName")) << "a key of the other kind is still there";
  EXPECT_EQ(store->GetInt("common"), 1);
  EXPECT_EQ(store->GetInt("Common"), 2);
  EXPECT_FALSE(store->HasKey("COMMON"));
  EXPECT_EQ(store->GetInt("kind changes"), 9);
  EXPECT_EQ(store->GetString("kind changes", "gone"), "gone");
}

TEST_F(SqlitePreferencesTest, AFailedCommitKeepsItsWritesAndLogsOnceUntilItWorksAgain) {
  auto store = Open();
  store->SetInt("kept", 1);
  store->CommitFrame();

  // Another connection holding the write lock makes our commits fail as a full disk would.
  sqlite3* blocker = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
  sqlite3_busy_timeout(blocker, 5000);  // the writer thread may still be committing "kept"
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->SetInt("first", 1);
  // Each Save tries to commit and fails on the lock. The second has "first" still pending along
  // with "second", and neither it nor the CommitFrame after it may add another log line.
  store->Save();
  store->SetString("second", "two");
  store->Save();
  store->CommitFrame();
  ASSERT_EQ(log.lines.size(), 1u) << "one line per run of failures, not one per frame";
  EXPECT_TRUE(log.Contains("database is locked")) << log.lines[0];
  EXPECT_TRUE(log.Contains(file.string())) << log.lines[0];
  EXPECT_EQ(store->GetInt("first"), 1) << "the writes stay visible";

  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  store->Save();
  EXPECT_TRUE(log.Contains("work again"));

  auto reopened = Open();
  EXPECT_EQ(reopened->GetInt("kept"), 1);
  EXPECT_EQ(reopened->GetInt("first"), 1);
  EXPECT_EQ(reopened->GetString("second"), "two");
}

// A child writes and commits a counter and a text made from it, telling the parent each value
// the writer committed; the parent kills it at a random moment and reopens.
TEST_F(SqlitePreferencesTest, AStoreKilledMidRunKeepsEveryCommittedFrame) {
  // The text ends with the counter it was made from, so counter 41 goes with 3000 '#' and "
  // written with 41". If a commit could be half applied, the two keys would disagree after the
  // kill.
  const auto TextFor = [](std::int64_t counter) {
    return std::string(3000, '#') + " written with " + std::to_string(counter);
  };
  std::mt19937 random(20240611);
  // The temporary store closes at once, and the one in the loop closes at the end of each run, so
  // the parent holds no SQLite connection or writer thread across fork(), which neither would
  // survive intact in the child.
  Open();  // creates the file, so every child opens an existing store
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(channel[0]);
      RecordingLog childLog;
      auto store = SqlitePreferences::Open(file, childLog);
      store->OnCommitted([&](std::int64_t, const Preferences& committed) {
        const std::int64_t counter = committed.GetInt("counter");
        // The value goes into the pipe only after its commit, so the parent never hears of a frame
        // that is not in the file. _exit ends the child without running destructors, which would
        // otherwise clean up things the parent still uses.
        if (write(channel[1], &counter, sizeof counter) != sizeof counter) _exit(2);
      });
      // The loop has no end, so the child never returns into the test framework. It goes on from
      // the stored counter, which keeps the values rising from run to run.
      for (std::int64_t counter = store->GetInt("counter") + 1;; ++counter) {
        store->SetInt("counter", static_cast<std::int32_t>(counter));
        store->SetString("text", TextFor(counter));
        store->CommitFrame(counter);
      }
    }
    // The parent must close its copy of the write end. While it stayed open, the read loop below
    // would never see the end of the pipe and would block after the last value.
    close(channel[1]);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 250)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;
    std::int64_t lastCommitted = -1;
    for (std::int64_t value; read(channel[0], &value, sizeof value) == sizeof value;) {
      lastCommitted = value;
    }
    close(channel[0]);

    auto store = Open();
    ASSERT_FALSE(store->inMemoryOnly());
    const std::int32_t stored = store->GetInt("counter", -1);
    // The stored counter may be ahead of the last one reported, because the kill can fall between
    // a commit and the hook's write to the pipe. It may not be behind.
    EXPECT_GE(stored, lastCommitted);
    EXPECT_EQ(store->GetString("text"), TextFor(stored));
  }
  EXPECT_FALSE(log.Contains("moved it aside")) << log.lines.front();
}

// The fixed seed makes the bytes the same in each run. Two calls also start alike: the 1000 bytes
// are the first 1000 of the 8192.
std::string RandomBytes(std::size_t count) {
  std::mt19937 random(7);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

TEST_F(SqlitePreferencesTest, ADamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
  struct Case {
    std::string name;
    std::function<void()> damage;  // writes the damaged file in place of the store
    std::string reason;            // in the log line
  };
  const Case cases[] = {
      {"random bytes",
       [&] {
         WriteBytes(file, RandomBytes(8192));
         WriteBytes(fs::path(file) += "-wal", RandomBytes(1000));
       },
       "is not an SQLite database"},
      {"a truncated database",
       [&] {
         {
           auto store = Open();
           // 400 values of 200 bytes are 80000 bytes before keys and overhead, so the database
           // spans many pages. The inner scope closes the store before the cut, which then removes
           // pages the file is supposed to have.
           for (int i = 0; i < 400; ++i) {
             store->SetString("key " + std::to_string(i), std::string(200, 'a' + i % 26));
           }
         }
         fs::resize_file(file, fs::file_size(file) / 2);
       },
       "is corrupt"},
      {"an empty file beside a WAL that holds commits",
       [&] {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
         // Closing the last connection normally moves the WAL into the database and deletes it.
         // Turning that off leaves the committed row in the WAL, so emptying the main file makes a
         // case where data could be lost.
         sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
         sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; CREATE TABLE preferences (key TEXT PRIMARY KEY, "
                      "value); INSERT INTO preferences VALUES ('CurrentTokens', 9)",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
         fs::resize_file(file, 0);  // SQLite alone would delete the WAL unread
       },
       "is empty (0 bytes) beside a WAL"},
      // quick_check's verdict for a damaged page spans lines; the log line must not.
      {"a leaf page with cell offsets out of range",
       [&] {
         Sql("CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT "
             "ROWID; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
             "400) INSERT INTO preferences SELECT 'key ' || i, printf('%.200c', 'a') FROM n;");
         std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
         // With pages of 4096 bytes, page 5 starts at 16384, and a leaf's header takes 8 bytes, so
         // the write begins at 16392. Its eight bytes replace four two-byte offsets with 65535,
         // far past the page's end. The file header and size stay valid, so only a check of the
         // pages can notice.
         bytes.seekp(4096 * 4 + 8);  // the cell offsets of page 5, a leaf
         bytes.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
       },
       "quick_check: *** in database main ***; On tree page"},
      {"a preferences table of another shape",
       [&] {
         Sql("CREATE TABLE preferences (name TEXT, number REAL, extra BLOB);"
             "INSERT INTO preferences VALUES ('CurrentTokens', 2.5, x'00');");
       },
       "expected (key, value)"},
      {"another program's database", [&] { Sql("CREATE TABLE songs (title TEXT);"); },
       "no preferences table"},
  };
  // The optional last number leaves room for names that would otherwise be equal. The whole name
  // has to match, so a "-wal" file moved along with the database is not counted as a second one.
  const std::regex asideName(R"(preferences\.sqlite\.corrupt-\d{8}-\d{6}(-\d+)?)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder / "data");
    fs::create_directories(folder / "data");
    c.damage();
    // The bytes are taken before the store opens, since opening moves the files away and puts a
    // fresh database under the same name. The log is cleared too, because making the damage may
    // itself have opened a store.
    const std::string damagedBytes = ReadBytes(file);
    const std::string damagedWal = ReadBytes(fs::path(file) += "-wal");
    log.lines.clear();

    auto store = Open();
    EXPECT_FALSE(store->inMemoryOnly());
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string& line = log.lines[0];
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_NE(line.find(file.string()), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: " << line;

    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(folder / "data")) {
      const std::string name = entry.path().filename().string();
      if (std::regex_match(name, asideName)) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(line.find((folder / "data" / aside[0]).string()), std::string::npos) << line;
    EXPECT_TRUE(ReadBytes(folder / "data" / aside[0]) == damagedBytes) << "kept as it was";
    if (!damagedWal.empty()) {
      EXPECT_TRUE(ReadBytes(folder / "data" / (aside[0] + "-wal")) == damagedWal)
          << "its WAL goes with it, and never meets the fresh file";
    }

    // Some of the damaged files held these keys, "CurrentTokens" in the WAL for one and "key 1" in
    // the truncated database, so finding either would mean old data had leaked into the fresh
    // store.
    EXPECT_FALSE(store->HasKey("CurrentTokens"));
    EXPECT_FALSE(store->HasKey("key 1"));
    store->SetInt("CurrentTokens", 11);
    store.reset();
    EXPECT_EQ(Open()->GetInt("CurrentTokens"), 11) << "the fresh store is usable";
  }
}

TEST_F(SqlitePreferencesTest, ASecondDamagedFileNeverOverwritesTheFirstMovedAside) {
  for (int i = 0; i < 3; ++i) {
    WriteBytes(file, "not a database, take " + std::to_string(i) + std::string(200, '!'));
    // Each call moves the damaged file aside and leaves a fresh store behind, which the next round
    // overwrites. The rounds follow so quickly that their names may carry the same time and must
    // still differ.
    Open();
  }
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(folder / "data")) {
    const std::string name = entry.path().filename().string();
    if (name.find(".corrupt-") != std::string::npos) aside.push_back(ReadBytes(entry.path()));
  }
  // A directory is listed in no particular order. The contents differ first in the digit after
  // "take ", so sorting them puts file i at index i.
  std::sort(aside.begin(), aside.end());
  ASSERT_EQ(aside.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(aside[i].find("take " + std::to_string(i)), std::string::npos);
}

TEST_F(SqlitePreferencesTest, AnUnusableFolderKeepsTheStoreInMemoryAndSaysSo) {
  struct Case {
    std::string name;
    fs::path file;
    std::function<bool()> prepare;  // false: the case cannot be made on this machine
  };
  const fs::path readOnly = folder / "read-only";
  const fs::path plainFile = folder / "a file";
  const Case cases[] = {
      {"a folder that is a file", plainFile / "preferences.sqlite",
       [&] {
         WriteBytes(plainFile, "x");
         return true;
       }},
      {"a read-only folder", readOnly / "preferences.sqlite",
       [&] {
         fs::create_directories(readOnly);
         fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
         // The permissions alone do not prove the case was made, so the test asks whether writing
         // is really refused and skips the case if not.
         return access(readOnly.c_str(), W_OK) != 0;  // root writes anyway
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.prepare()) {
      std::cout << "skipped \"" << c.name << "\": running as root makes chmod ineffective\n";
      continue;
    }
    log.lines.clear();
    auto store = SqlitePreferences::Open(c.file, log);
    EXPECT_TRUE(store->inMemoryOnly());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.Contains("nothing will be kept")) << log.lines[0];
    store->SetInt("CurrentTokens", 4);
    store->CommitFrame();
    store->Save();
    EXPECT_EQ(store->GetInt("CurrentTokens"), 4);
  }
}

// A disk whose syncs wait at a gate the test opens: SQLite's default file system with xSync
// held, as a slow flash chip holds it.
class GatedDisk {
 public:
  GatedDisk() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "gated";
    // SQLite allocates this many bytes for each file it opens. The wrapper takes the front of the
    // block and the real file system's own object the rest.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &Open;
    methods_.iVersion = 3;
    sqlite3_vfs_register(&vfs_, 1);  // the default while it lives
  }
  ~GatedDisk() {
    // The gate opens first so that no sync is left waiting on a mutex about to be destroyed. The
    // real file system becomes the default again before this one is removed.
    SetOpen(true);
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
  }
  // Closed: a sync waits until the gate opens, or for `longest` at most.
  void SetOpen(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }
  bool open() {
    std::lock_guard lock(mutex_);
    return open_;
  }
  int syncsWaiting() const { return waiting_; }

 private:
  struct File {
    // This must stay the first member: SQLite hands out pointers to it, and they are cast back to
    // File.
    sqlite3_file base;
    sqlite3_file* real;
    GatedDisk* disk;
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out) {
    auto* disk = static_cast<GatedDisk*>(vfs->pAppData);
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->disk = disk;
    // The call gets the real file system, not the copy, because the copy's pAppData now points to
    // this object.
    const int result = disk->real_->xOpen(disk->real_, name, file->real, flags, out);
    // SQLite closes a file whose method table is set even if opening it failed, so a null table
    // from the real file system has to be passed on as null.
    if (file->real->pMethods == nullptr) {
      file->base.pMethods = nullptr;
      return result;
    }
    disk->Wrap(file->real->pMethods);
    file->base.pMethods = &disk->methods_;
    return result;
  }

  void Wrap(const sqlite3_io_methods* real) {
    // One table serves every file and is filled at the first open. The lambdas look up the real
    // file's methods at each call, so files with different real tables can share it.
    if (methods_.xClose != nullptr) return;
    // The version tells SQLite which methods it may call: shared memory from 2, fetching from 3.
    // Taking the lower one keeps it from calling methods the real file does not have.
    methods_.iVersion = std::min(real->iVersion, 3);
    methods_.xClose = [](sqlite3_file* f) {
      sqlite3_file* real = Real(f);
      return real->pMethods->xClose(real);
    };
    methods_.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
      return Real(f)->pMethods->xRead(Real(f), b, n, o);
    };
    methods_.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      return Real(f)->pMethods->xWrite(Real(f), b, n, o);
    };
    methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) {
      return Real(f)->pMethods->xTruncate(Real(f), s);
    };
    methods_.xSync = [](sqlite3_file* f, int flags) {
      reinterpret_cast<File*>(f)->disk->Wait();
      return Real(f)->pMethods->xSync(Real(f), flags);
    };
    methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) {
      return Real(f)->pMethods->xFileSize(Real(f), s);
    };
    methods_.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
    methods_.xUnlock = [](sqlite3_file* f, int l) {
      return Real(f)->pMethods->xUnlock(Real(f), l);
    };
    methods_.xCheckReservedLock = [](sqlite3_file* f, int* r) {
      return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
    };
    methods_.xFileControl = [](sqlite3_file* f, int op, void* a) {
      return Real(f)->pMethods->xFileControl(Real(f), op, a);
    };
    methods_.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
      return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    methods_.xShmMap = [](sqlite3_file* f, int i, int s, int e, void volatile** p) {
      return Real(f)->pMethods->xShmMap(Real(f), i, s, e, p);
    };
    methods_.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
      return Real(f)->pMethods->xShmLock(Real(f), o, n, fl);
    };
    methods_.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    methods_.xShmUnmap = [](sqlite3_file* f, int d) {
      return Real(f)->pMethods->xShmUnmap(Real(f), d);
    };
    methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
      return Real(f)->pMethods->xFetch(Real(f), o, n, p);
    };
    methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
      return Real(f)->pMethods->xUnfetch(Real(f), o, p);
    };
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // A store that waits for its syncs in the frame would hang here for good: the gate opens
    // by itself, and the test sees it open.
    if (!changed_.wait_for(lock, std::chrono::seconds(3), [&] { return open_; })) open_ = true;
    --waiting_;
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  // The gate starts open so that a store can create and set up its file before a test holds the
  // syncs back.
  bool open_ = true;
  std::atomic<int> waiting_{0};
};

// Each frame's commit runs on the writer: frames go on while a sync takes its time, until the
// writer is more than the bound behind; the frames the writer then commits together are named
// with the values of the last of them.
TEST_F(SqlitePreferencesTest, AFrameWaitsForTheDiskOnlyWhenTheWriterIsTooFarBehind) {
  GatedDisk disk;
  // The order of these two declarations matters: the store opens on the gated disk, and at the end
  // of the test it is destroyed before the disk.
  auto store = Open();
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, std::int32_t>> committed;  // frame, its counter
  store->OnCommitted([&](std::int64_t frame, const Preferences& values) {
    std::lock_guard lock(mutex);
    committed.emplace_back(frame, values.GetInt("counter"));
  });
  disk.SetOpen(false);
  const std::int64_t bound = SqlitePreferences::kMostFramesBehind;
  for (std::int64_t frame = 1; frame <= bound; ++frame) {
    store->SetInt("counter", static_cast<std::int32_t>(frame));
    EXPECT_TRUE(store->CommitFrame(frame));
    // The first batch in its sync, so the bound counts what waits behind it.
    while (frame == 1 && disk.syncsWaiting() == 0 && !disk.open()) std::this_thread::yield();
  }
  EXPECT_FALSE(disk.open()) << bound << " frames waited for a sync";
  EXPECT_EQ(store->GetInt("counter"), bound);

  // One frame more than the bound waits for the sync under way.
  std::atomic<bool> returned{false};
  // This frame runs on a thread of its own because the call is expected to block, and only the
  // test thread can open the gate.
  std::thread frame([&] {
    store->SetInt("counter", static_cast<std::int32_t>(bound + 1));
    store->CommitFrame(bound + 1);
    returned = true;
  });
  // The pause has to stay well under the three seconds after which the gate opens by itself, or
  // the blocked frame would return and fail the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned) << "the frame past the bound did not wait";
  disk.SetOpen(true);
  // Joining before Save keeps the store in use by one thread at a time and makes sure the last
  // frame has been handed over.
  frame.join();
  store->Save();

  std::lock_guard lock(mutex);
  ASSERT_FALSE(committed.empty());
  // Committed one by one, the frames would give bound + 1 entries. Here frame 1 goes alone and
  // those queued behind it can share a commit, for instance as just (1, 1) and (bound + 1, bound +
  // 1).
  EXPECT_LT(committed.size(), static_cast<std::size_t>(bound)) << "waiting batches go together";
  EXPECT_EQ(committed.back(), std::make_pair(bound + 1, static_cast<std::int32_t>(bound + 1)));
  for (std::size_t i = 0; i < committed.size(); ++i) {
    EXPECT_EQ(committed[i].second, committed[i].first) << "a frame named with its own values";
    if (i > 0) {
      EXPECT_GT(committed[i].first, committed[i - 1].first);
    }
  }
  store.reset();
  EXPECT_EQ(Open()->GetInt("counter"), bound + 1);
}

}  // namespace
}  // namespace rotunda
