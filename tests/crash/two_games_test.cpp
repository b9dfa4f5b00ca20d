// Two games on one data folder: each would write its own copy of the store back, so one game's
// tokens vanished. The second is refused at once, naming the holder, with status 3; a killed
// holder frees the folder for the next game.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/run_command.h"
#include "support/temp_folder.h"

// POSIX leaves this declaration to the program; posix_spawn below passes it on so that the child
// game gets the test's own environment.
extern char** environ;

namespace rotunda {
namespace {

namespace fs = std::filesystem;

constexpr int kStatusInUse = 3;

std::string Game() { return std::string(ROTUNDA_BIN_DIR) + "/rotunda"; }

// A file that does not exist reads as an empty string, which lets the second test poll for the
// lock file before the game has made it.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// CurrentTokens in the folder's store; -1 when it cannot be read.
std::int64_t StoredTokens(const fs::path& dataDir) {
  sqlite3* db = nullptr;
  std::int64_t tokens = -1;
  const std::string file = (dataDir / "preferences.sqlite3").string();
  // Opening read-only never creates the file, so a missing store gives -1 instead of a new, empty
  // database.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = 'CurrentTokens'", -1, &s,
                       nullptr);
    // The statement stays null when the SQL cannot be prepared, for instance because the table
    // does not exist; the result is then still -1. Finalizing null does nothing.
    if (s && sqlite3_step(s) == SQLITE_ROW) tokens = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  // SQLite usually hands out a handle even when opening fails, so the close stands outside the
  // branch.
  sqlite3_close(db);
  return tokens;
}

TEST(TwoGames, StartedAtOnceOnOneFolderOneIsRefusedAndNoTokenIsLost) {
  TempFolder folder;
  const fs::path data = folder / "data";
  // Both wait for one file and then start at once; each plays long enough to overlap the other
  // however loaded the machine.
  const std::string go = (folder / "go").string();
  std::string line;
  for (const char* name : {"a", "b"}) {
    const fs::path base = folder / name;
    // Each game runs in a background subshell that writes the exit status to a file of its own,
    // because the shell's closing wait does not pass on the status of either game.
    line += "(while [ ! -e " + go + " ]; do sleep 0.001; done; " + Game() +
            " --headless --bot --frames 60000 --seed " + (name[0] == 'a' ? "3" : "4") +
            " --data-dir " + data.string() + " --report " + base.string() + ".json >" +
            base.string() + ".out 2>&1; echo $? >" + base.string() + ".status) & ";
  }
  // The short sleep gives both loops time to start polling before the file appears. The final wait
  // keeps RunCommand from returning until both status files are written.
  ASSERT_EQ(test::RunCommand(line + "sleep 0.05; touch " + go + "; wait").status, 0);
  std::vector<int> statuses;
  std::string played;
  std::string refusal;
  for (const char* name : {"a", "b"}) {
    const int status = std::stoi(ReadAll(folder / (std::string(name) + ".status")));
    statuses.push_back(status);
    if (status == 0) played = name;
    if (status == kStatusInUse) refusal = ReadAll(folder / (std::string(name) + ".out"));
  }
  // Either game may win the race, so both orders pass; two zeros would mean that both had played
  // on the folder.
  ASSERT_TRUE((statuses == std::vector<int>{0, kStatusInUse}) ||
              (statuses == std::vector<int>{kStatusInUse, 0}))
      << statuses[0] << " and " << statuses[1];
  EXPECT_NE(refusal.find("in use by another Rotunda (process "), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(data.string()), std::string::npos) << refusal;
  const auto report = nlohmann::json::parse(ReadAll(folder / (played + ".json")));
  EXPECT_GT(report["tokens"].get<std::int64_t>(), 0);
  EXPECT_EQ(StoredTokens(data), report["tokens"].get<std::int64_t>());
}

TEST(TwoGames, TheRefusalNamesTheHolderAndAKilledHolderFreesTheFolder) {
  TempFolder folder;
  const fs::path data = folder / "data";
  // The frame count is large enough to keep this game running until the test kills it.
  std::vector<std::string> args = {Game(),    "--headless", "--frames",   "100000000",
                                   "--quiet", "--data-dir", data.string()};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must be complete before the loop and
  // stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t holder = -1;
  ASSERT_EQ(posix_spawn(&holder, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  const std::string holderText = std::to_string(holder) + "\n";
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The holder's process number in the lock file shows that it has taken the folder; starting the
  // second game earlier could let that one win. After 20 seconds the loop gives up and the
  // expectations below report the failure.
  while (ReadAll(data / "rotunda.lock") != holderText && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  const std::string second = Game() + " --headless --frames 5 --data-dir " + data.string();
  const test::CommandResult refused = test::RunCommand(second + " 2>&1");
  EXPECT_EQ(refused.status, kStatusInUse) << refused.output;
  EXPECT_NE(refused.output.find("process " + std::to_string(holder)), std::string::npos)
      << refused.output;

  // SIGKILL cannot be caught, so the holder gets no chance to tidy up. Waiting for it makes sure
  // the process is gone before the next game starts.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  const test::CommandResult next = test::RunCommand(second + " 2>&1");
  EXPECT_EQ(next.status, 0) << next.output;
}

}  // namespace
}  // namespace rotunda
