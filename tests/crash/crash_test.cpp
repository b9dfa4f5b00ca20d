// The game killed with SIGKILL at seeded random moments, and its store copied while it writes (a
// power loss): the store must open, hold only values the game writes, and keep every token the
// game reported as committed in its --commit-log.
//
// ROTUNDA_CRASH_KILLS and ROTUNDA_CRASH_COPIES set the number of kills and of copies (./test soak
// asks for thousands); each test prints its figures on a line starting "crash figures:".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace rotunda {
namespace {

namespace fs = std::filesystem;

constexpr int kDefaultKills = 120;      // the default test's kills, over kKillsPerFolder folders
constexpr int kKillsPerFolder = 12;     // runs in sequence on one data dir, each killed
constexpr int kLongestLifeUs = 150000;  // a run lives 0..this many microseconds before its kill
constexpr int kPowerLossCopies = 30;    // copies taken of the store while the game writes
constexpr const char* kEndlessFrames = "100000000";  // a run never ends before its kill

// A positive count from the environment, else `fallback`.
int CountFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// The game as a child process, headless with the bot, its output thrown away.
class GameProcess {
 public:
  GameProcess(const fs::path& dataDir, const fs::path& commitLog, std::uint64_t seed) {
    const std::string program = std::string(ROTUNDA_BIN_DIR) + "/rotunda";
    std::vector<std::string> args = {program,          "--headless",         "--bot",
                                     "--quiet",        "--frames",           kEndlessFrames,
                                     "--seed",         std::to_string(seed), "--data-dir",
                                     dataDir.string(), "--commit-log",       commitLog.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~GameProcess() {
    if (pid_ > 0) Kill();
  }

  bool started() const { return pid_ > 0; }
  // True when the kill found the game still running, as it should be.
  bool Kill() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
};

// The balance of the last whole line "frame tokens" of the commit log; 0 when none.
std::int64_t LastCommittedTokens(const fs::path& commitLog) {
  std::ifstream in(commitLog);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind('\n');
  if (end == std::string::npos) return 0;
  text.resize(end);  // a line without its end was being written at the kill
  const std::size_t start = text.rfind('\n');
  std::istringstream line(text.substr(start == std::string::npos ? 0 : start + 1));
  std::int64_t frame = 0;
  std::int64_t tokens = 0;
  line >> frame >> tokens;
  return tokens;
}

// Waits until the game has reported a committed balance above 0, so that the balance check has
// something to hold the store to however slowly the game starts (a sanitizer build); false when
// none came in time.
bool WaitForCommittedTokens(const fs::path& commitLog) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LastCommittedTokens(commitLog) <= 0) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The int keys the game writes and the values each may hold.
struct IntRange {
  std::int64_t lowest;
  std::int64_t highest;
};
const std::map<std::string, IntRange>& KnownInts() {
  static const std::map<std::string, IntRange> known = {
      {"CurrentTokens", {0, INT32_MAX}},
      {"BestScore", {0, INT32_MAX}},
      {"NUM-OF-GAMES", {0, INT32_MAX}},
      {"NumberOfGameOpen", {0, INT32_MAX}},
      {"DAY-NUMBERS", {0, INT32_MAX}},
      {"PAST-DAY", {1, 366}},
      {"ACCEPTED_POLICY", {0, 1}},
      {"FIRST_INSTALL", {0, 1}},
      {"IS-CLICKABLE", {0, 1}},
      {"ADs Removed", {0, 1}},
      {"useVibrations", {0, 1}},
      {"useSounds", {0, 1}},
      {"useMusic", {0, 1}},
  };
  return known;
}
const char* const kKnownTexts[] = {"PoolName", "PlayerName", "PlayerGUID", "END-TIME", "_timer",
                                   "common",   "rare",       "epic",       "secret"};

// What is wrong with the store at `file` after a crash; empty when it opens, every row holds an
// int or a text the game could have written, and the balance is at least `committedTokens`.
std::vector<std::string> StoreProblems(const fs::path& file, std::int64_t committedTokens) {
  std::vector<std::string> problems;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    problems.push_back("does not open: " + std::string(db ? sqlite3_errmsg(db) : "no memory"));
    sqlite3_close_v2(db);
    return problems;
  }
  const auto query = [&](const char* sql, auto row) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      problems.push_back(std::string(sql) + ": " + sqlite3_errmsg(db));
      return;
    }
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    if (result != SQLITE_DONE) problems.push_back(std::string(sql) + ": " + sqlite3_errmsg(db));
    sqlite3_finalize(statement);
  };
  query("PRAGMA integrity_check", [&](sqlite3_stmt* s) {
    const std::string verdict = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    if (verdict != "ok") problems.push_back("integrity_check: " + verdict);
  });
  // A store caught before its first start made the table holds nothing yet, which is no loss
  // unless a commit was reported.
  bool hasTable = false;
  query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'preferences'",
        [&](sqlite3_stmt*) { hasTable = true; });
  std::optional<std::int64_t> tokens;
  if (hasTable)
    query("SELECT key, value FROM preferences", [&](sqlite3_stmt* s) {
      const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      const int type = sqlite3_column_type(s, 1);
      if (type != SQLITE_INTEGER && type != SQLITE_TEXT) {
        problems.push_back("\"" + key + "\" holds neither an int nor a text");
        return;
      }
      if (const auto range = KnownInts().find(key); range != KnownInts().end()) {
        const std::int64_t value = sqlite3_column_int64(s, 1);
        if (type != SQLITE_INTEGER || value < range->second.lowest ||
            value > range->second.highest) {
          problems.push_back("\"" + key + "\" holds " +
                             reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        }
        if (key == "CurrentTokens") tokens = value;
      }
      for (const char* text : kKnownTexts) {
        if (key == text && type != SQLITE_TEXT) problems.push_back("\"" + key + "\" is not a text");
      }
    });
  sqlite3_close_v2(db);
  if (committedTokens > 0 && tokens.value_or(0) < committedTokens) {
    problems.push_back("holds " + std::to_string(tokens.value_or(0)) + " tokens; " +
                       std::to_string(committedTokens) + " were committed");
  }
  return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += "\n  " + line;
  return joined;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Copies the store and its WAL from under the running game, as a power loss would leave them.
// The database file changes only when a checkpoint runs; one that runs while the WAL is copied
// pairs an old file with a restarted WAL, which no power loss can make, so the copy is taken
// again. A torn last WAL frame is kept: that is what a power loss leaves.
void CopyWhileWriting(const fs::path& store, const fs::path& copy) {
  const fs::path wal = fs::path(store) += "-wal";
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string before = ReadBytes(store);
    const std::string walBytes = ReadBytes(wal);
    if (ReadBytes(store) != before) continue;
    WriteBytes(copy, before);
    if (!walBytes.empty()) WriteBytes(fs::path(copy) += "-wal", walBytes);
    return;
  }
}

std::string Figures(int kills, int survived, int failures) {
  return "crash figures: kills " + std::to_string(kills) + ", survived with nothing lost " +
         std::to_string(survived) + ", failures " + std::to_string(failures);
}

// The checks must catch what a broken store would show, or the kills prove nothing.
TEST(CrashTest, TheStoreCheckFindsLostTokensAndValuesTheGameNeverWrites) {
  struct Case {
    std::string name;
    std::string rows;  // VALUES of (key, value)
    std::int64_t committedTokens;
    std::string problem;  // in the problems found; empty: none
  };
  const Case cases[] = {
      {"a store holding the committed balance", "('CurrentTokens', 71), ('PoolName', 'Common')", 71,
       ""},
      {"a store holding more than committed", "('CurrentTokens', 90)", 71, ""},
      {"a store that lost tokens", "('CurrentTokens', 40)", 71, "40 tokens; 71 were committed"},
      {"a store that lost the balance key", "('PoolName', 'Common')", 71, "0 tokens"},
      {"a negative balance", "('CurrentTokens', -5)", 0, "\"CurrentTokens\" holds -5"},
      {"a balance kept as a text", "('CurrentTokens', '71')", 0, "\"CurrentTokens\" holds 71"},
      {"a flag out of its range", "('useSounds', 7)", 0, "\"useSounds\" holds 7"},
      {"a real number", "('x', 2.5)", 0, "neither an int nor a text"},
      {"a blob", "('x', x'00ff')", 0, "neither an int nor a text"},
      {"a text key holding an int", "('PlayerName', 3)", 0, "\"PlayerName\" is not a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path file = folder / "preferences.sqlite3";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE preferences (key TEXT PRIMARY KEY, value);"
        "INSERT INTO preferences VALUES " +
        c.rows + ";";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string found = Joined(StoreProblems(file, c.committedTokens));
    if (c.problem.empty()) {
      EXPECT_EQ(found, "");
    } else {
      EXPECT_NE(found.find(c.problem), std::string::npos) << found;
    }
  }
}

TEST(CrashTest, AGameKilledAtRandomMomentsKeepsEveryCommittedToken) {
  const int killsWanted = CountFromEnvironment("ROTUNDA_CRASH_KILLS", kDefaultKills);
  std::mt19937_64 random(20261223);
  std::uniform_int_distribution<int> lifeUs(0, kLongestLifeUs);
  int kills = 0;
  int survived = 0;
  int failures = 0;
  int killsAfterTokens = 0;  // kills with tokens committed before them: the balance check bit
  while (kills < killsWanted) {
    TempFolder folder;
    const fs::path dataDir = folder / "data";
    const fs::path commitLog = folder / "commits.log";
    for (int run = 0; run < kKillsPerFolder && kills < killsWanted; ++run) {
      GameProcess game(dataDir, commitLog, random());
      ASSERT_TRUE(game.started()) << "cannot start " << ROTUNDA_BIN_DIR << "/rotunda";
      // The folder's first run plays until its first tokens; the later ones may die anywhere,
      // starting up included.
      if (run == 0) {
        ASSERT_TRUE(WaitForCommittedTokens(commitLog)) << "no commit reported";
      }
      std::this_thread::sleep_for(std::chrono::microseconds(lifeUs(random)));
      ASSERT_TRUE(game.Kill()) << "the game stopped before its kill; raise kEndlessFrames";
      ++kills;
      if (!fs::exists(dataDir / "preferences.sqlite3")) {
        ++survived;  // killed before the store was made: nothing to lose yet
        continue;
      }
      const std::int64_t committed = LastCommittedTokens(commitLog);
      killsAfterTokens += committed > 0;
      const std::vector<std::string> problems =
          StoreProblems(dataDir / "preferences.sqlite3", committed);
      if (problems.empty()) {
        ++survived;
        continue;
      }
      ++failures;
      ADD_FAILURE() << "after kill " << kills << " the store " << Joined(problems);
    }
  }
  std::cout << Figures(kills, survived, failures) << ", kills after tokens were committed "
            << killsAfterTokens << std::endl;
  EXPECT_EQ(failures, 0);
  EXPECT_GT(killsAfterTokens, kills / 2) << "most kills came before any token was committed";
}

TEST(CrashTest, AStoreCopiedWhileTheGameWritesOpensWithEveryCommittedToken) {
  std::mt19937_64 random(20261224);
  std::uniform_int_distribution<int> gapMs(2, 40);
  TempFolder folder;
  const fs::path dataDir = folder / "data";
  const fs::path commitLog = folder / "commits.log";
  const int copiesWanted = CountFromEnvironment("ROTUNDA_CRASH_COPIES", kPowerLossCopies);
  int copies = 0;
  int copiesWithCommits = 0;
  int failures = 0;
  for (int run = 0; copies < copiesWanted; ++run) {
    GameProcess game(dataDir, commitLog, random());
    ASSERT_TRUE(game.started());
    if (run == 0) {
      ASSERT_TRUE(WaitForCommittedTokens(commitLog)) << "no commit reported";
    }
    for (int i = 0; i < 6 && copies < copiesWanted; ++i, ++copies) {
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
      if (!fs::exists(dataDir / "preferences.sqlite3")) continue;
      // Read the witness first: every line in it was on disk before the copy began.
      const std::int64_t committed = LastCommittedTokens(commitLog);
      copiesWithCommits += committed > 0;
      const fs::path copy = folder / ("copy-" + std::to_string(copies) + ".sqlite3");
      CopyWhileWriting(dataDir / "preferences.sqlite3", copy);
      const std::vector<std::string> problems = StoreProblems(copy, committed);
      failures += !problems.empty();
      EXPECT_TRUE(problems.empty()) << "copy " << copies << Joined(problems);
    }
    ASSERT_TRUE(game.Kill());
  }
  std::cout << "crash figures: power-loss copies " << copies << ", opened with nothing lost "
            << copies - failures << ", failures " << failures
            << ", copies after tokens were committed " << copiesWithCommits << std::endl;
  // Else the copies only ever saw a store with no tokens and the balance check proved nothing.
  EXPECT_GT(copiesWithCommits, copies / 2);
}

}  // namespace
}  // namespace rotunda
