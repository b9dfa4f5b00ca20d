// The preference store on disk: round trips across a reopen, commit per frame, crashes, damaged
// files and unusable folders.
#include "engine/sqlite_preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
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

class SqlitePreferencesTest : public ::testing::Test {
 protected:
  std::unique_ptr<SqlitePreferences> Open() { return SqlitePreferences::Open(file, log); }

  // Runs `sql` on the file through a connection of its own.
  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
  }

  TempFolder folder;
  fs::path file = folder / "data" / "preferences.sqlite";  // its folder does not exist yet
  RecordingLog log;
};

std::string ReadBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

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
  const IntCase ints[] = {
      {"zero", 0},
      {"minus one", -1},
      {"smallest", std::numeric_limits<std::int32_t>::min()},
      {"largest", std::numeric_limits<std::int32_t>::max()},
      {"'; DROP TABLE preferences; --", 7},
  };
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

TEST_F(SqlitePreferencesTest, AWriteReachesTheFileAtCommitFrameOrSaveAndNotBefore) {
  auto store = Open();
  store->SetInt("CurrentTokens", 5);
  EXPECT_EQ(store->GetInt("CurrentTokens"), 5) << "a write is visible at once";
  EXPECT_FALSE(Open()->HasKey("CurrentTokens")) << "not on disk before the frame's commit";

  store->CommitFrame();
  EXPECT_EQ(Open()->GetInt("CurrentTokens"), 5);

  store->SetString("PlayerGUID", "abc");
  store->Save();
  EXPECT_EQ(Open()->GetString("PlayerGUID"), "abc");
}

// A component that rewrites a key every frame must not cost a commit every frame; a value
// changed and changed back within a frame still ends up as the last one written.
TEST_F(SqlitePreferencesTest, RewritingTheStoredValueCommitsNothing) {
  auto store = Open();
  store->SetString("END-TIME", "05:59:59");
  store->CommitFrame();
  const fs::path wal = file.string() + "-wal";
  const auto size = fs::file_size(wal);
  for (int frame = 0; frame < 10; ++frame) {
    store->SetString("END-TIME", "05:59:59");
    store->CommitFrame();
  }
  EXPECT_EQ(fs::file_size(wal), size);

  store->SetString("END-TIME", "05:59:58");
  store->SetString("END-TIME", "05:59:59");
  store->CommitFrame();
  EXPECT_EQ(Open()->GetString("END-TIME"), "05:59:59");
}

TEST_F(SqlitePreferencesTest, ADeletedKeyReadsAsTheDefaultAlsoAfterAReopen) {
  auto store = Open();
  store->SetString("END-TIME", "06:00:00");
  store->SetInt("NumberOfGameOpen", 3);
  store->SetInt("written and deleted in one frame", 1);
  store->CommitFrame();

  store->DeleteKey("END-TIME");
  store->DeleteKey("NumberOfGameOpen");
  store->SetInt("NumberOfGameOpen", 4);  // deleted, then written again in the same frame
  store->DeleteKey("written and deleted in one frame");
  store->DeleteKey("never written");
  EXPECT_FALSE(store->HasKey("END-TIME"));
  EXPECT_EQ(store->GetString("END-TIME", "later"), "later");
  store->CommitFrame();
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
    store->SetString("PlayerName", "7Rare");
    store->SetInt("common", 1);
    store->SetInt("Common", 2);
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
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->SetInt("first", 1);
  store->CommitFrame();
  store->SetString("second", "two");
  store->CommitFrame();
  ASSERT_EQ(log.lines.size(), 1u) << "one line per run of failures, not one per frame";
  EXPECT_TRUE(log.Contains("database is locked")) << log.lines[0];
  EXPECT_TRUE(log.Contains(file.string())) << log.lines[0];
  EXPECT_EQ(store->GetInt("first"), 1) << "the writes stay visible";

  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  store->CommitFrame();
  EXPECT_TRUE(log.Contains("work again"));

  auto reopened = Open();
  EXPECT_EQ(reopened->GetInt("kept"), 1);
  EXPECT_EQ(reopened->GetInt("first"), 1);
  EXPECT_EQ(reopened->GetString("second"), "two");
}

// A child writes and commits a counter and a text made from it, telling the parent each value
// that CommitFrame returned for; the parent kills it at a random moment and reopens.
TEST_F(SqlitePreferencesTest, AStoreKilledMidRunKeepsEveryCommittedFrame) {
  const auto TextFor = [](std::int64_t counter) {
    return std::string(3000, '#') + " written with " + std::to_string(counter);
  };
  std::mt19937 random(20240611);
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
      for (std::int64_t counter = store->GetInt("counter") + 1;; ++counter) {
        store->SetInt("counter", static_cast<std::int32_t>(counter));
        store->SetString("text", TextFor(counter));
        store->CommitFrame();
        if (write(channel[1], &counter, sizeof counter) != sizeof counter) _exit(2);
      }
    }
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
    EXPECT_GE(stored, lastCommitted);
    EXPECT_EQ(store->GetString("text"), TextFor(stored));
  }
  EXPECT_FALSE(log.Contains("moved it aside")) << log.lines.front();
}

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
         sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
         sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; CREATE TABLE preferences (key TEXT PRIMARY KEY, "
                      "value); INSERT INTO preferences VALUES ('CurrentTokens', 9)",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
         fs::resize_file(file, 0);  // SQLite alone would delete the WAL unread
       },
       "is empty (0 bytes) beside a WAL"},
      {"a preferences table of another shape",
       [&] {
         Sql("CREATE TABLE preferences (name TEXT, number REAL, extra BLOB);"
             "INSERT INTO preferences VALUES ('CurrentTokens', 2.5, x'00');");
       },
       "expected (key, value)"},
      {"another program's database", [&] { Sql("CREATE TABLE songs (title TEXT);"); },
       "no preferences table"},
  };
  const std::regex asideName(R"(preferences\.sqlite\.corrupt-\d{8}-\d{6}(-\d+)?)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder / "data");
    fs::create_directories(folder / "data");
    c.damage();
    const std::string damagedBytes = ReadBytes(file);
    const std::string damagedWal = ReadBytes(fs::path(file) += "-wal");
    log.lines.clear();

    auto store = Open();
    EXPECT_FALSE(store->inMemoryOnly());
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string& line = log.lines[0];
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_NE(line.find(file.string()), std::string::npos) << line;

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
    Open();
  }
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(folder / "data")) {
    const std::string name = entry.path().filename().string();
    if (name.find(".corrupt-") != std::string::npos) aside.push_back(ReadBytes(entry.path()));
  }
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

}  // namespace
}  // namespace rotunda
