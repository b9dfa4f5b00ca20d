// The balance simulator's runs: repeatable whatever the workers, sliced into shards that cover
// every seed once, played against the remote settings and the character asked for, and refused
// with a clear error for options it cannot use.
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <set>

#include "sim/summary.h"
#include "support/temp_folder.h"

namespace rotunda::sim {
namespace {

namespace fs = std::filesystem;

// Four runs with seeds 7 to 10, few enough to be played several times in one test. Tests change
// single fields of this base, so a check on seeds or counts below relies on these numbers.
SimulationOptions SmallSweep() {
  SimulationOptions options;
  options.runs = 4;
  options.seed = 7;
  options.maxMinutes = 5.0;
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.builtFiles = fs::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
  return options;
}

// Comparing runs as text covers every key that ToLine writes, and a failure prints the lines
// themselves.
std::vector<std::string> Texts(const std::vector<RunLine>& lines) {
  std::vector<std::string> texts;
  for (const RunLine& line : lines) texts.push_back(ToLine(line));
  return texts;
}

// An existing file is replaced, and the unnamed stream is closed before the function returns, so
// the text can be read back at once.
void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

TEST(ShardSeeds, SlicesCoverEverySeedOnceInOrderAndDifferByAtMostOne) {
  struct Case {
    int runs, shards;
  };
  // The cases cover even and uneven splits. 2000 runs in 7 slices leave a remainder of 5, so five
  // slices hold 286 seeds and two hold 285; 17 in 4 gives one slice of 5 and three of 4. Which
  // slices are the longer ones is not fixed by this test.
  for (const Case c : {Case{1, 1}, Case{10, 3}, Case{2000, 7}, Case{5, 5}, Case{17, 4}}) {
    SCOPED_TRACE(std::to_string(c.runs) + " runs in " + std::to_string(c.shards) + " slices");
    std::vector<std::uint64_t> all;
    std::size_t smallest = SIZE_MAX, largest = 0;
    for (int k = 1; k <= c.shards; ++k) {
      const std::vector<std::uint64_t> slice = ShardSeeds(100, c.runs, k, c.shards);
      smallest = std::min(smallest, slice.size());
      largest = std::max(largest, slice.size());
      // The slices are joined in shard order, so the single comparison below finds a missing seed,
      // a repeated one and a wrong order alike.
      all.insert(all.end(), slice.begin(), slice.end());
    }
    std::vector<std::uint64_t> expected(c.runs);
    std::iota(expected.begin(), expected.end(), 100u);
    EXPECT_EQ(all, expected);
    // Both sizes are unsigned, but the difference cannot wrap, because the smallest slice is never
    // larger than the largest.
    EXPECT_LE(largest - smallest, 1u);
  }
}

TEST(Simulate, TheSameSeedGivesTheSameLinesWhateverTheWorkersAndShardsMergeToTheWhole) {
  SimulationOptions options = SmallSweep();
  const std::vector<RunLine> one = Simulate(options);
  options.threads = 3;
  const std::vector<RunLine> three = Simulate(options);
  ASSERT_EQ(one.size(), 4u);
  // With three workers the runs may finish in another order, so equal texts also mean that the
  // lines come back in seed order.
  EXPECT_EQ(Texts(one), Texts(three));
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i].seed, 7 + i);

  // Two shards, written as two files and merged, are the whole sweep.
  TempFolder folder;
  options.threads = 2;
  options.shards = 2;
  std::vector<fs::path> files;
  for (int k = 1; k <= 2; ++k) {
    options.shard = k;
    std::string text;
    // ToLine gives no newline of its own, so it is added here to make one line per run.
    for (const RunLine& line : Simulate(options)) text += ToLine(line) + "\n";
    files.push_back(folder.path() / ("shard" + std::to_string(k) + ".jsonl"));
    WriteFile(files.back(), text);
  }
  const std::vector<RunLine> merged = ReadLines(files);
  // The shards are read in order, 1 then 2, so the merged lines must match the whole sweep in
  // sequence as well as in content.
  EXPECT_EQ(Texts(merged), Texts(one));
  EXPECT_EQ(ToJson(Summarize(merged)).dump(), ToJson(Summarize(one)).dump());
}

TEST(Simulate, ARunIsPlayedUntilItsLossWithEveryFigureOfIt) {
  SimulationOptions options = SmallSweep();
  options.runs = 3;
  const std::vector<RunLine> lines = Simulate(options);
  // Three runs that all ended in their first room would add up to exactly 3. A larger sum proves
  // that some run passed a door, without which the checks on contacts and tokens below would
  // compare with 0 and show nothing.
  int rooms = 0;
  for (const RunLine& line : lines) rooms += line.roomsReached;
  EXPECT_GT(rooms, 3) << "no run got past its first room";
  for (const RunLine& line : lines) {
    SCOPED_TRACE(ToLine(line));
    EXPECT_EQ(line.character, "0Common");
    EXPECT_FALSE(line.capped);
    EXPECT_GE(line.roomsReached, 1);
    EXPECT_GT(line.secondsPlayed, 0.0);
    // Every continue declined: one loss, in the last room reached.
    ASSERT_EQ(line.wallLosses.size(), 1u);
    // The losses map a room to the number of losses in it, so the single entry must have the last
    // room as its key.
    EXPECT_EQ(line.wallLosses.begin()->first, line.roomsReached);
    EXPECT_EQ(line.wallLosses.begin()->second, 1);
    EXPECT_EQ(line.continues, 0);
    // Each passed room took at least one contact with its door.
    int contacts = 0;
    // The door of the last room was not passed, hence the minus 1 below. A run lost in room 4
    // needs at least 3 contacts over all kinds of door and has earned at least 120 tokens.
    for (const auto& [kind, hits] : line.doorHits) contacts += hits;
    EXPECT_GE(contacts, line.roomsReached - 1);
    // Every passed room pays 40 tokens, a beaten boss more.
    EXPECT_GE(line.tokensEarned, 40 * (line.roomsReached - 1));
    EXPECT_LE(line.bossesBeaten, line.bossesReached);
  }
}

TEST(Simulate, TheGivenRemoteSettingsAndCharacterAreTheOnesPlayed) {
  TempFolder folder;
  // A door that no run can break: every run is lost in the first room.
  const fs::path settings = folder.path() / "hard.json";
  WriteFile(settings, R"({"max_hits_of_door": 1000})");
  SimulationOptions options = SmallSweep();
  options.runs = 2;
  options.remoteSettings = settings;
  // This differs from the character that a plain sweep plays, 0Common, so an ignored option would
  // show.
  options.character = "3Rare";
  for (const RunLine& line : Simulate(options)) {
    SCOPED_TRACE(ToLine(line));
    EXPECT_EQ(line.character, "3Rare");
    // The test above needs a run that gets past its first room, so three seeds stopping there
    // would fail it; here both runs must stop there, with no room passed and no token paid.
    EXPECT_EQ(line.roomsReached, 1);
    EXPECT_EQ(line.tokensEarned, 0);
  }
}

TEST(Simulate, OptionsThatCannotRunAreRefusedNamingWhatIsWrong) {
  TempFolder folder;
  // The file is written when a case calls this, just before its options are validated, and the
  // path is returned for use as the option's value.
  const auto file = [&](const std::string& name, const std::string& text) {
    WriteFile(folder.path() / name, text);
    return folder.path() / name;
  };
  struct Case {
    const char* what;
    std::function<void(SimulationOptions&)> change;
    std::string expected;  // in the error's text
  };
  // Each change is made to a fresh copy of the small sweep, so exactly one thing is wrong at a
  // time. Nine slices are refused because the sweep has only four runs, which would leave some
  // slices empty.
  const Case cases[] = {
      {"no runs", [](SimulationOptions& o) { o.runs = 0; }, "--runs"},
      {"a skill above 1", [](SimulationOptions& o) { o.skill = 1.5; }, "--skill"},
      {"a shard past the slices", [](SimulationOptions& o) { o.shard = 3, o.shards = 2; }, "3/2"},
      {"more slices than runs", [](SimulationOptions& o) { o.shards = 9; }, "slices"},
      {"settings that are not JSON",
       [&](SimulationOptions& o) { o.remoteSettings = file("bad.json", "{max_hits"); },
       "bad.json is not JSON"},
      {"settings that are not an object",
       [&](SimulationOptions& o) { o.remoteSettings = file("list.json", "[1]"); }, "object"},
      {"a misspelt key",
       [&](SimulationOptions& o) { o.remoteSettings = file("typo.json", R"({"max_hits": 2})"); },
       "\"max_hits\" is not a remote setting"},
      {"a value of another kind",
       [&](SimulationOptions& o) {
         // The number 1 must not pass for true: a value has to be of the setting's own kind.
         o.remoteSettings = file("kind.json", R"({"room_vortex_hasBoss": 1})");
       },
       "\"room_vortex_hasBoss\" is a whole number; expected a boolean"},
      {"a character not in the roster", [](SimulationOptions& o) { o.character = "16Rare"; },
       "\"16Rare\" is not in the roster"},
      {"a store that is not one",
       [&](SimulationOptions& o) { o.store = file("store.sqlite3", "not a database"); },
       "store.sqlite3 is not a preference store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimulationOptions options = SmallSweep();
    c.change(options);
    try {
      // Only the validation is called, so no run is played for a refused option.
      Validate(options);
      // This failure does not end the test, so the remaining cases are still tried. An exception
      // of another type is not caught here and fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const SimulationError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace rotunda::sim
