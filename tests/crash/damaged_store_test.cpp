// The game as a process on a data dir whose store a normal run filled, then damaged (random
// bytes, cut short, another schema), on a full disk and in a read-only place: the game must start
// and play, say on stderr what it did, keep a damaged file aside byte for byte and lose nothing
// stored before.
//
// The full disk and the read-only place are made in a private mount namespace (unshare --mount);
// where that is refused the tests skip. The file prints "store figures: N damaged-store cases
// tried" at its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace rotunda {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 300;       // 5 s of play at 60 fps: the menu, a run, several commits
constexpr int kMountRefused = 97;  // the exit status of a wrapper whose mount failed
constexpr const char* kStore = "preferences.sqlite3";

int casesTried = 0;  // for the closing figures line

class FiguresLine : public ::testing::Environment {
 public:
  void TearDown() override {
    if (casesTried > 0) {
      std::cout << "store figures: " << casesTried << " damaged-store cases tried" << std::endl;
    }
  }
};
[[maybe_unused]] ::testing::Environment* const figuresLine =
    ::testing::AddGlobalTestEnvironment(new FiguresLine);

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

fs::path Wal(const fs::path& file) { return fs::path(file) += "-wal"; }

// 'text' for sh, whatever it holds.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct GameRun {
  int status = -1;   // the exit status; -1 when it did not exit by itself
  std::string said;  // its stderr
  std::int64_t frames = -1;
  std::int64_t tokens = -1;  // the balance at the end of the run, from --report
};

// Runs the game headless with the bot on `dataDir`. With a `wrapper`, runs it in a private mount
// namespace as `sh -c WRAPPER` with the game's command line as "$@".
GameRun RunGame(const fs::path& dataDir, const fs::path& work, const std::string& wrapper = "") {
  const fs::path report = work / "report.json";
  const fs::path stderrFile = work / "stderr.txt";
  fs::remove(report);
  std::vector<std::string> args;
  if (!wrapper.empty()) args = {"unshare", "--mount", "sh", "-c", wrapper, "sh"};
  const std::vector<std::string> game = {std::string(ROTUNDA_BIN_DIR) + "/rotunda",
                                         "--headless",
                                         "--bot",
                                         "--frames",
                                         std::to_string(kFrames),
                                         "--seed",
                                         "5",
                                         "--data-dir",
                                         dataDir.string(),
                                         "--report",
                                         report.string()};
  args.insert(args.end(), game.begin(), game.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  GameRun run;
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.said = ReadBytes(stderrFile);
  std::ifstream in(report);
  const nlohmann::json figures = nlohmann::json::parse(in, nullptr, false);
  if (figures.is_object()) {
    run.frames = figures.value("frames", -1);
    run.tokens = figures.value("tokens", -1);
  }
  return run;
}

// The store's rows as key -> "int 5" or "text abc", opened normally (a WAL is replayed); nullopt
// when it does not open, fails its integrity check or has no preferences table.
std::optional<std::map<std::string, std::string>> Rows(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return std::nullopt;
  }
  std::map<std::string, std::string> rows;
  bool good = true;
  const auto query = [&](const char* sql, auto row) {
    sqlite3_stmt* statement = nullptr;
    good = good && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
    int result = SQLITE_DONE;
    while (good && (result = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    good = good && result == SQLITE_DONE;
    sqlite3_finalize(statement);
  };
  const auto text = [](sqlite3_stmt* s, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return bytes ? std::string(bytes, sqlite3_column_bytes(s, column)) : std::string();
  };
  query("PRAGMA integrity_check", [&](sqlite3_stmt* s) { good = good && text(s, 0) == "ok"; });
  query("SELECT key, value FROM preferences", [&](sqlite3_stmt* s) {
    const bool isInt = sqlite3_column_type(s, 1) == SQLITE_INTEGER;
    rows[text(s, 0)] = (isInt ? "int " : "text ") + text(s, 1);
  });
  sqlite3_close_v2(db);
  if (!good) return std::nullopt;
  return rows;
}

std::int64_t Tokens(const std::map<std::string, std::string>& rows) {
  const auto it = rows.find("CurrentTokens");
  return it == rows.end() || it->second.rfind("int ", 0) != 0 ? 0
                                                              : std::stoll(it->second.substr(4));
}

// What the store at `file` lost of `before`: keys gone, a balance lower than before.
std::string Lost(const std::map<std::string, std::string>& before, const fs::path& file) {
  const auto after = Rows(file);
  if (!after) return "the store does not open, or fails its integrity check";
  std::string lost;
  for (const auto& [key, value] : before) {
    if (!after->contains(key)) lost += " \"" + key + "\" (was " + value + ")";
  }
  if (Tokens(*after) < Tokens(before)) {
    lost += " tokens " + std::to_string(Tokens(before)) + " -> " + std::to_string(Tokens(*after));
  }
  return lost;
}

// The moved-aside files in `dataDir`, by name.
std::vector<std::string> AsideFiles(const fs::path& dataDir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dataDir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".corrupt-") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string RandomBytes(std::size_t count) {
  std::mt19937 random(11);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A data dir filled by one normal run, shared by every case, which works on a copy of it.
class DamagedStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prepared = new TempFolder;
    const GameRun run = RunGame(*prepared / "data", prepared->path());
    ASSERT_EQ(run.status, 0) << run.said;
    // A balance no fresh start reaches, as a long play leaves it, so that a run that forgot the
    // store shows in its report.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((*prepared / "data" / kStore).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE preferences SET value = 4321 WHERE key = 'CurrentTokens'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    storedRows = new std::map<std::string, std::string>(Rows(*prepared / "data" / kStore).value());
    ASSERT_EQ(Tokens(*storedRows), 4321) << "the normal run stored no balance";
  }
  static void TearDownTestSuite() {
    delete prepared;
    delete storedRows;
  }

  // A fresh copy of the prepared data dir.
  fs::path CopyOfPrepared() {
    const fs::path dataDir = folder / ("data-" + std::to_string(++copies));
    fs::copy(*prepared / "data", dataDir, fs::copy_options::recursive);
    return dataDir;
  }

  // The game played and said something about the store, naming it.
  static void ExpectPlayedAndSaid(const GameRun& run, const fs::path& store,
                                  const std::string& what) {
    EXPECT_EQ(run.status, 0) << run.said;
    EXPECT_EQ(run.frames, kFrames);
    bool said = false;
    for (std::size_t start = 0; start < run.said.size();) {
      const std::size_t end = std::min(run.said.find('\n', start), run.said.size());
      const std::string line = run.said.substr(start, end - start);
      said = said || (line.find(store.string()) != std::string::npos &&
                      line.find(what) != std::string::npos);
      start = end + 1;
    }
    EXPECT_TRUE(said) << "no line names " << store << " and says \"" << what << "\":\n" << run.said;
  }

  static TempFolder* prepared;
  static std::map<std::string, std::string>* storedRows;  // what the normal run stored
  TempFolder folder;
  int copies = 0;
};
TempFolder* DamagedStoreTest::prepared = nullptr;
std::map<std::string, std::string>* DamagedStoreTest::storedRows = nullptr;

// Gives `file` a WAL holding one commit the file lacks (one more token), as a run killed before
// its checkpoint leaves it.
void AddWalWithACommit(const fs::path& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; UPDATE preferences SET value = value + 1 "
                         "WHERE key = 'CurrentTokens'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_GT(fs::file_size(Wal(file)), 0u);
}

// Runs `sql` on a fresh file in place of the store.
void ReplaceWithDatabase(const fs::path& file, const char* sql) {
  fs::remove(file);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(DamagedStoreTest, ADamagedStoreIsMovedAsideWholeAndASecondStartKeepsTheFreshOne) {
  // What the game must do with the damaged store.
  enum class Outcome {
    MovedAside,  // moved aside byte for byte with its WAL, a fresh store started
    StartsOver,  // an empty file holds nothing to keep: the store starts in it, saying so
    Intact,      // the WAL still holds every page that was cut: nothing is lost
  };
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> damage;  // given the store's path
    Outcome outcome;
  };
  const auto cut = [](std::uintmax_t size, bool withWal) {
    return [=](const fs::path& file) {
      if (withWal) AddWalWithACommit(file);
      fs::resize_file(file, size);
    };
  };
  // The normal run's store is two 4096-byte pages: the schema's, then the table's.
  const Case cases[] = {
      {"random bytes", [](const fs::path& file) { WriteBytes(file, RandomBytes(8192)); },
       Outcome::MovedAside},
      {"cut to 0 bytes", cut(0, false), Outcome::StartsOver},
      {"cut to 0 bytes beside its WAL", cut(0, true), Outcome::MovedAside},
      {"cut mid-header", cut(50, false), Outcome::MovedAside},
      {"cut mid-header beside its WAL", cut(50, true), Outcome::MovedAside},
      {"cut mid first page", cut(2048, false), Outcome::MovedAside},
      {"cut mid first page beside its WAL", cut(2048, true), Outcome::MovedAside},
      {"cut mid last page", cut(6144, false), Outcome::MovedAside},
      {"cut mid last page beside a WAL holding that page", cut(6144, true), Outcome::Intact},
      {"another program's database",
       [](const fs::path& file) {
         ReplaceWithDatabase(file,
                             "CREATE TABLE songs (title TEXT); INSERT INTO songs VALUES ('a')");
       },
       Outcome::MovedAside},
      {"a preferences table of other columns",
       [](const fs::path& file) {
         ReplaceWithDatabase(file,
                             "CREATE TABLE preferences (name TEXT, number REAL);"
                             "INSERT INTO preferences VALUES ('CurrentTokens', 2.5)");
       },
       Outcome::MovedAside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++casesTried;
    const fs::path dataDir = CopyOfPrepared();
    const fs::path store = dataDir / kStore;
    c.damage(store);
    const std::string damaged = ReadBytes(store);
    const std::string damagedWal = ReadBytes(Wal(store));

    const GameRun first = RunGame(dataDir, folder.path());
    const std::vector<std::string> aside = AsideFiles(dataDir);
    switch (c.outcome) {
      case Outcome::MovedAside: {
        if (aside.empty()) {
          ADD_FAILURE() << "nothing was moved aside:\n" << first.said;
          continue;
        }
        ExpectPlayedAndSaid(first, store, "moved it aside to " + (dataDir / aside[0]).string());
        EXPECT_TRUE(ReadBytes(dataDir / aside[0]) == damaged) << "the file is kept as it was";
        // Only the file and a WAL that held something go aside: SQLite's index and an empty WAL
        // it made while trying the file are nothing to keep.
        std::vector<std::string> expected = {aside[0]};
        if (!damagedWal.empty()) expected.push_back(aside[0] + "-wal");
        EXPECT_EQ(aside, expected);
        if (!damagedWal.empty()) {
          EXPECT_TRUE(ReadBytes(dataDir / (aside[0] + "-wal")) == damagedWal)
              << "its WAL is kept as it was";
        }
        break;
      }
      case Outcome::StartsOver:
        EXPECT_TRUE(aside.empty());
        ExpectPlayedAndSaid(first, store, "was empty (0 bytes)");
        break;
      case Outcome::Intact:
        EXPECT_TRUE(aside.empty()) << first.said;
        EXPECT_EQ(first.status, 0) << first.said;
        EXPECT_EQ(Lost(*storedRows, store), "");
        break;
    }
    const auto afterFirst = Rows(store);
    ASSERT_TRUE(afterFirst) << "the store the first start left does not open";
    EXPECT_TRUE(afterFirst->contains("NumberOfGameOpen")) << "the fresh store took the run";

    const GameRun second = RunGame(dataDir, folder.path());
    EXPECT_EQ(second.status, 0) << second.said;
    EXPECT_EQ(second.frames, kFrames);
    EXPECT_EQ(AsideFiles(dataDir), aside) << "the second start moved a store aside:\n"
                                          << second.said;
    EXPECT_EQ(second.said.find(store.string()), std::string::npos)
        << "the second start found fault with the store:\n"
        << second.said;
    EXPECT_EQ(Lost(*afterFirst, store), "") << "the second start lost what the first stored";
  }
}

// A mount namespace failing to be made is the machine's limit, not the game's fault.
#define SKIP_WHEN_MOUNT_REFUSED(run)                                                       \
  if ((run).status == kMountRefused) {                                                     \
    GTEST_SKIP() << "cannot make a private mount namespace (unshare --mount, then mount) " \
                    "here: "                                                               \
                 << (run).said;                                                            \
  }

TEST_F(DamagedStoreTest, AFullDiskKeepsEveryStoredValueAndThePlayersBalance) {
  // The tmpfs holds the data dir and a filler that leaves `freeKb` free: too little lets the store
  // not even open; room for SQLite's 32 KB WAL index but not for the WAL's frames makes its next
  // commit fail; more lets it work. Where each case lands depends on the pages the log file takes
  // as it grows, so the sweep is fine and the table as a whole must show both failures.
  struct Case {
    int freeKb;
  };
  const Case cases[] = {{0}, {16}, {28}, {32}, {36}, {40}};
  bool sawOpenFail = false;
  bool sawCommitFail = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.freeKb) + " KB free");
    ++casesTried;
    const fs::path source = CopyOfPrepared();
    const fs::path dataDir = folder / "tmpfs";
    const fs::path out = folder / ("out-" + std::to_string(c.freeKb));
    fs::create_directories(dataDir);
    fs::create_directories(out);
    const std::string dir = Quoted(dataDir.string());
    const std::string wrapper = "mount -t tmpfs -o size=1m tmpfs " + dir + " || exit 97; cp -a " +
                                Quoted((source / ".").string()) + " " + dir + "/ && " +
                                "{ head -c 2m /dev/zero > " + dir + "/filler; truncate -s -" +
                                std::to_string(c.freeKb) + "k " + dir + "/filler; } 2>/dev/null; " +
                                "\"$@\"; status=$?; rm " + dir + "/filler; cp -a " + dir + "/. " +
                                Quoted(out.string()) + "/; exit $status";
    const GameRun run = RunGame(dataDir, folder.path(), wrapper);
    SKIP_WHEN_MOUNT_REFUSED(run);

    const fs::path store = dataDir / kStore;
    const bool openFailed =
        run.said.find("keeping preferences in memory only") != std::string::npos;
    const bool commitFailed = run.said.find("cannot commit") != std::string::npos;
    sawOpenFail = sawOpenFail || openFailed;
    sawCommitFail = sawCommitFail || commitFailed;
    if (openFailed || commitFailed) {
      ExpectPlayedAndSaid(run, store, openFailed ? "in memory only" : "cannot commit");
    } else {
      EXPECT_EQ(run.status, 0) << run.said;
      EXPECT_EQ(run.frames, kFrames);
    }
    EXPECT_GE(run.tokens, Tokens(*storedRows)) << "the run started from the stored balance";
    EXPECT_TRUE(AsideFiles(out).empty()) << "a good store was moved aside:\n" << run.said;
    EXPECT_EQ(Lost(*storedRows, out / kStore), "");
  }
  EXPECT_TRUE(sawOpenFail) << "no case left too little room to open the store";
  EXPECT_TRUE(sawCommitFail) << "no case opened the store and then failed a commit";
}

// A first start on a full disk once left device-id at 0 bytes, and the next start made a new
// identity over it. Whole or absent, never empty or half.
TEST_F(DamagedStoreTest, AFullDiskLeavesTheDeviceIdWholeOrAbsent) {
  for (const int freeKb : {0, 4}) {
    SCOPED_TRACE(std::to_string(freeKb) + " KB free");
    ++casesTried;
    const fs::path source = CopyOfPrepared();
    fs::remove(source / "device-id");
    const fs::path dataDir = folder / ("tmpfs-id-" + std::to_string(freeKb));
    const fs::path out = folder / ("out-id-" + std::to_string(freeKb));
    fs::create_directories(dataDir);
    fs::create_directories(out);
    const std::string dir = Quoted(dataDir.string());
    const std::string wrapper = "mount -t tmpfs -o size=1m tmpfs " + dir + " || exit 97; cp -a " +
                                Quoted((source / ".").string()) + " " + dir + "/ && " +
                                "{ head -c 2m /dev/zero > " + dir + "/filler; truncate -s -" +
                                std::to_string(freeKb) + "k " + dir + "/filler; } 2>/dev/null; " +
                                "\"$@\"; status=$?; rm " + dir + "/filler; cp -a " + dir + "/. " +
                                Quoted(out.string()) + "/; exit $status";
    const GameRun run = RunGame(dataDir, folder.path(), wrapper);
    SKIP_WHEN_MOUNT_REFUSED(run);
    EXPECT_EQ(run.status, 0) << run.said;
    const fs::path id = out / "device-id";
    if (fs::exists(id)) {
      const std::string text = ReadBytes(id);
      EXPECT_EQ(text.size(), 33u) << "\"" << text << "\"";
    }
    EXPECT_FALSE(fs::exists(out / "device-id.tmp")) << "a temporary file left behind";
  }
}

TEST_F(DamagedStoreTest, AReadOnlyPlaceLeavesTheStoreAsItWasAndPlaysFromItsValues) {
  struct Case {
    std::string name;
    bool wholeFolder;  // else the store file alone is read-only, in a folder that takes writes
    std::string said;  // in the line about the store
  };
  const Case cases[] = {
      {"a read-only data directory", true, "its folder takes no writes"},
      {"a read-only store in a writable data directory", false, "cannot commit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++casesTried;
    const fs::path dataDir = CopyOfPrepared();
    const fs::path store = dataDir / kStore;
    const std::string before = ReadBytes(store);
    const std::string target = Quoted((c.wholeFolder ? dataDir : store).string());
    const std::string wrapper = "{ mount --bind " + target + " " + target +
                                " && mount -o remount,bind,ro " + target + "; } || exit 97; \"$@\"";
    const GameRun run = RunGame(dataDir, folder.path(), wrapper);
    SKIP_WHEN_MOUNT_REFUSED(run);

    ExpectPlayedAndSaid(run, store, c.said);
    EXPECT_EQ(run.tokens, Tokens(*storedRows)) << "the run started from the stored balance";
    EXPECT_TRUE(AsideFiles(dataDir).empty()) << run.said;
    EXPECT_TRUE(ReadBytes(store) == before) << "the store changed";
    EXPECT_EQ(Lost(*storedRows, store), "");
  }
}

}  // namespace
}  // namespace rotunda
