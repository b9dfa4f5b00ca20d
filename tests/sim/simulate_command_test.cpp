// `rotunda simulate` as a designer runs it: a small sweep writes its lines, summary and plot;
// --merge summarises shards; a bad option or input file is a clear error with status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/run_command.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

using Result = test::CommandResult;

// Standard error is left out when `errors` is false: a sanitizer build adds its own lines there.
Result Simulate(const std::string& args, bool errors = true) {
  return test::RunCommand(std::string(ROTUNDA_BIN_DIR) + "/rotunda simulate " + args +
                          (errors ? " 2>&1" : " 2>/dev/null"));
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SimulateCommand, ASweepWritesItsLinesSummaryAndPlotAndMergeGivesTheSameSummary) {
  TempFolder folder;
  const fs::path lines = folder.path() / "runs.jsonl", plot = folder.path() / "curve.png";
  const Result played = Simulate(
      "--runs 4 --seed 3 --threads 2 --quiet --out " + lines.string() + " --plot " + plot.string(),
      false);
  ASSERT_EQ(played.status, 0) << played.output;
  EXPECT_NE(played.output.find("Rooms reached"), std::string::npos) << played.output;
  const std::string text = Read(lines);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_EQ(text.rfind("{\"seed\":3,", 0), 0u) << text;
  EXPECT_EQ(Read(plot).substr(1, 3), "PNG");

  const Result merged = Simulate("--merge " + lines.string(), false);
  ASSERT_EQ(merged.status, 0) << merged.output;
  EXPECT_EQ(merged.output, played.output);
}

TEST(SimulateCommand, BadOptionsAndFilesFailWithStatusTwoAndSayWhich) {
  TempFolder folder;
  const fs::path bad = folder.path() / "bad.json";
  std::ofstream(bad) << "{\"max_hits_of_door\": \"three\"}";
  const fs::path far = folder.path() / "far.json";
  std::ofstream(far) << "{\"room_spindle_speed\": 100000}";
  struct Case {
    std::string args;
    std::string expected;  // in the output
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Simulate(c.args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace rotunda
