// `rotunda simulate` as a designer runs it: a small sweep writes its lines, summary and plot;
// --merge summarises shards; a bad option or input file is a clear error with status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/run_command.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

using Result = test::CommandResult;

// Standard error is left out when `errors` is false: a sanitizer build adds its own lines there.
Result Simulate(const std::string& args, bool errors = true) {
  // The redirect decides what the output holds. Tests that compare two outputs byte for byte pass
  // false and get standard output alone, while a test that looks for an error message keeps the
  // default, since it searches both streams as one text.
  return test::RunCommand(std::string(ROTUNDA_BIN_DIR) + "/rotunda simulate " + args +
                          (errors ? " 2>&1" : " 2>/dev/null"));
}

// Binary mode keeps the bytes as they are on disk, which the PNG check needs. A file that cannot
// be opened reads as empty text, so a missing file shows up in the check that follows and not
// here.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SimulateCommand, ASweepWritesItsLinesSummaryAndPlotAndMergeGivesTheSameSummary) {
  TempFolder folder;
  const fs::path lines = folder.path() / "runs.jsonl", plot = folder.path() / "curve.png";
  // Standard error is dropped here because this output is compared as a whole with that of the
  // merge below.
  const Result played = Simulate(
      "--runs 4 --seed 3 --threads 2 --quiet --out " + lines.string() + " --plot " + plot.string(),
      false);
  ASSERT_EQ(played.status, 0) << played.output;
  EXPECT_NE(played.output.find("Rooms reached"), std::string::npos) << played.output;
  const std::string text = Read(lines);
  // Each run ends its line with a newline, the last one too, so four runs make exactly four
  // newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // first line must hold the first seed, 3, even though two threads play the runs.
  EXPECT_EQ(text.rfind("{\"seed\":3,", 0), 0u) << text;
  // A PNG begins with one byte that is not text, followed by the letters PNG, hence the substring
  // from 1.
  EXPECT_EQ(Read(plot).substr(1, 3), "PNG");

  const Result merged = Simulate("--merge " + lines.string(), false);
  ASSERT_EQ(merged.status, 0) << merged.output;
  // The merge is given the lines and nothing else, so equal output means that the printed summary
  // depends on the lines alone. Text that varies with timing, threads or paths would break this if
  // it were printed to standard output.
  EXPECT_EQ(merged.output, played.output);
}

TEST(SimulateCommand, AFileComparedWithItselfShowsNoDifferenceAndItsShardsMergeToTheWhole) {
  TempFolder folder;
  const fs::path settings = fs::path(ROTUNDA_SOURCE_DATA_DIR) / "remote-settings.json";
  // Both sides get the same file and the same seeds, so each pair of runs must be identical. A
  // figure that differs would mean that a run is not repeatable.
  const std::string compare = "--compare " + settings.string() + " " + settings.string() +
                              " --runs 4 --seed 3 --threads 2 --quiet";
  const Result whole = Simulate(compare, false);
  ASSERT_EQ(whole.status, 0) << whole.output;
  // Counting the matched rows keeps the loop from passing without a check: if the labels of the
  // table changed, no row would match and the count would stay at 0.
  int figures = 0;
  std::istringstream lines(whole.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("rooms reached", 0) == 0 || line.rfind("boss ", 0) == 0 ||
        line.rfind("alive on", 0) == 0) {
      ++figures;
      EXPECT_NE(line.find("no difference"), std::string::npos) << line;
    }
  }
  EXPECT_GT(figures, 5) << whole.output;

  const fs::path one = folder.path() / "1.jsonl", two = folder.path() / "2.jsonl";
  ASSERT_EQ(Simulate(compare + " --shard 1/2 --out " + one.string(), false).status, 0);
  ASSERT_EQ(Simulate(compare + " --shard 2/2 --out " + two.string(), false).status, 0);
  // No --compare is given here, so the merge has to recognise a comparison, and the side of each
  // run, from the contents of the two shard files.
  const Result merged = Simulate("--merge " + one.string() + " " + two.string(), false);
  ASSERT_EQ(merged.status, 0) << merged.output;
  EXPECT_EQ(merged.output, whole.output);
}

// A target made from known settings: the search must find those settings again, since every
// candidate plays the same seeds and the known ones hit every figure exactly.
TEST(SimulateCommand, TuningFindsTheKnownSettingsOfATargetMadeFromThem) {
  TempFolder folder;
  // Starting from the shipped settings leaves the two tuned keys as the only ones that are set
  // apart from them.
  nlohmann::json known =
      nlohmann::json::parse(Read(fs::path(ROTUNDA_SOURCE_DATA_DIR) / "remote-settings.json"));
  known["max_hits_of_door"] = 4;
  known["max_hits_increment_after_boss"] = 2;
  const fs::path knownFile = folder.path() / "known.json", summary = folder.path() / "known.sum";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // command opens it.
  std::ofstream(knownFile) << known.dump();
  // The 48 runs and seed 5 must stay equal to those in the target below. With other runs the known
  // settings would no longer hit the figures exactly.
  ASSERT_EQ(Simulate("--runs 48 --seed 5 --threads 2 --quiet --remote-settings " +
                         knownFile.string() + " --summary " + summary.string(),
                     false)
                .status,
            0);
  const nlohmann::json figures = nlohmann::json::parse(Read(summary));
  // The list of shares starts at room 1, so index 3 is room 4 and index 7 is room 8. The ranges
  // hold at most 5 and 4 whole values, or 20 pairs, which is fewer than the 40 evaluations
  // allowed.
  const nlohmann::json target = {
      {"runs", 48},
      {"seed", 5},
      {"evaluations", 40},
      {"tune", {{"max_hits_of_door", {2, 6}}, {"max_hits_increment_after_boss", {0, 3}}}},
      {"target",
       {{"aliveOnEntering.4", figures["aliveShareByRoom"][3]},
        {"aliveOnEntering.8", figures["aliveShareByRoom"][7]},
        {"roomsReached.mean", figures["roomsReached"]["mean"]}}}};
  const fs::path targetFile = folder.path() / "target.json";
  std::ofstream(targetFile) << target.dump();

  const fs::path half = folder.path() / "half.jsonl";
  const Result tuned = Simulate(
      "--tune " + targetFile.string() + " --threads 2 --quiet --out " + half.string(), false);
  ASSERT_EQ(tuned.status, 0) << tuned.output;
  // The result is looked for beside the target file, under its name with the ending replaced:
  // target.json gives target.settings.json.
  const nlohmann::json best = nlohmann::json::parse(Read(folder.path() / "target.settings.json"));
  EXPECT_EQ(best["max_hits_of_door"], 4) << tuned.output;
  EXPECT_EQ(best["max_hits_increment_after_boss"], 2) << tuned.output;
  EXPECT_TRUE(fs::exists(folder.path() / "target.summary.json"));

  // The candidates of a search merge back to its best.
  fs::remove(folder.path() / "target.settings.json");
  // The settings file has just been removed, so the one read below can only come from this merge.
  const Result merged = Simulate("--merge " + half.string() + " --tune " + targetFile.string());
  ASSERT_EQ(merged.status, 0) << merged.output;
  EXPECT_EQ(nlohmann::json::parse(Read(folder.path() / "target.settings.json")), best);
}

TEST(SimulateCommand, BadOptionsAndFilesFailWithStatusTwoAndSayWhich) {
  TempFolder folder;
  const fs::path bad = folder.path() / "bad.json";
  std::ofstream(bad) << "{\"max_hits_of_door\": \"three\"}";
  const fs::path far = folder.path() / "far.json";
  // This value has the right type but is out of range, unlike the text in bad.json, so the two
  // files reach different checks.
  std::ofstream(far) << "{\"room_spindle_speed\": 100000}";
  struct Case {
    std::string args;
    std::string expected;  // in the output
  };
  const fs::path target = folder.path() / "target.json";
  // Each of these target files has one thing wrong: here the range runs from high to low, and the
  // next ones have an unknown key, an upper end the game refuses and a figure that does not exist.
  std::ofstream(target)
      << R"({"tune": {"max_hits_of_door": [5, 2]}, "target": {"bossBeaten.1": 0.3}})";
  const fs::path unknown = folder.path() / "unknown.json";
  std::ofstream(unknown) << R"({"tune": {"no_such_key": [1, 2]}, "target": {"bossBeaten.1": 0.3}})";
  const fs::path outside = folder.path() / "outside.json";
  std::ofstream(outside)
      << R"({"tune": {"room_spindle_speed": [10, 5000]}, "target": {"bossBeaten.1": 0.3}})";
  const fs::path figure = folder.path() / "figure.json";
  std::ofstream(figure) << R"({"tune": {"max_hits_of_door": [2, 5]}, "target": {"fun": 1}})";
  // Some cases combine a faulty file with options that clash, and expect the message about the
  // options. The bad range in target.json, for example, must not hide that --runs is not accepted
  // beside --tune.
  const Case cases[] = {
      {"--runs 0", "--runs"},
      {"--runs 10 --skill 2", "--skill"},
      {"--runs 10 --shard 2", "--shard"},
      {"--runs 10 --shard 0/2", "--shard"},
      {"--runs 10 --remote-settings " + bad.string(),
       "\"max_hits_of_door\" is a text; expected a whole number"},
      {"--runs 10 --remote-settings " + (folder.path() / "none.json").string(), "cannot be read"},
      {"--runs 10 --remote-settings " + far.string(),
       "key \"room_spindle_speed\" is 100000; expected a whole number from 0 to 720"},
      {"--runs 10 --character Nobody", "\"Nobody\" is not in the roster"},
      {"--merge " + (folder.path() / "none.jsonl").string(), "--merge"},
      {"--merge " + bad.string() + " --runs 5", "cannot take --runs"},
      {"--no-such-option", "no-such-option"},
      {"--runs 10 --compare " + bad.string(), "--compare"},
      {"--tune " + target.string(), "tune.max_hits_of_door: expected [low, high] with low < high"},
      {"--tune " + unknown.string(), "tune.no_such_key: not a number key"},
      {"--tune " + figure.string(), "no figure \"fun\""},
      {"--tune " + outside.string(), "tune.room_spindle_speed: the game refuses 5000"},
      {"--tune " + target.string() + " --runs 5", "--tune takes --runs from the target file"},
      {"--runs 10 --compare " + bad.string() + " " + bad.string() + " --remote-settings " +
           bad.string(),
       "excludes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Standard error is kept, so that the message can be found wherever the command prints it.
    const Result r = Simulate(c.args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace rotunda
