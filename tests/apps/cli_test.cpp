// The program's command line: bad arguments fail clearly with status 2, unusable settings with
// status 1; secrets stay out of the output and the log; a headless run writes its report and
// screenshot; a termination request ends a headless run cleanly.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

using Result = rotunda::test::CommandResult;

// The error stream is folded into the output, so checks on the text cover both. The redirection
// lands at the end of the line and applies to the last command there.
Result RunCommand(const std::string& line) { return rotunda::test::RunCommand(line + " 2>&1"); }

// The arguments are pasted into a command line as they are, so spaces separate them and any
// quoting is up to the caller.
Result RunGame(const std::string& args) {
  return RunCommand(std::string(ROTUNDA_BIN_DIR) + "/rotunda " + args);
}

// The process number keeps test programs running side by side apart, and the name keeps tests
// within one program apart. Leftovers are removed first, so a folder always starts empty; the
// caller deletes it when done.
fs::path TempDir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("rotunda-cli-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(CommandLine, BadArgumentsFailWithStatusTwoAndSayWhich) {
  struct Case {
    const char* args;
    const char* mentions;
  };
  // Covers an option without its value, a setting without "=" or without a key, a key with an
  // empty part, and a second pair after --set, which is taken as a stray argument.
  // 18446744073709551616 is 2 to the power of 64, one more than a 64-bit unsigned number can hold.
  const Case cases[] = {
      {"--frames 0", "--frames"},
      {"--frames lots", "--frames"},
      {"--frame-time -1", "--frame-time"},
      {"--seed -3", "--seed"},
      {"--no-such-option", "--no-such-option"},
      {"--data-files /no/such/folder", "/no/such/folder"},
      {"--screenshot", "--screenshot"},
      {"--set web.timeout", "--set"},
      {"--set =5", "--set"},
      {"--set ads..fillRate=1", "ads..fillRate"},
      {"--set a=1 b=2", "b=2"},
      {"--settings /no/such/settings.json", "/no/such/settings.json"},
      {"--ca-file /no/such/ca.pem", "/no/such/ca.pem"},
      {"--time-url", "--time-url"},
      // Values past their type's range or not numbers at all, which a lax conversion lets by.
      {"--frame-time nan", "--frame-time"},
      {"--frame-time inf", "--frame-time"},
      {"--seed 18446744073709551616", "--seed"},
      {"--frames 99999999999999999999", "--frames"},
      {"--frames 1.5", "--frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The case's arguments go last, so an option such as --screenshot really has nothing after it
    // that could pass for its value.
    const Result r = RunGame(std::string("--headless ") + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("usage: rotunda"), std::string::npos) << r.output;
  }
}

TEST(CommandLine, HelpListsTheOptionsAndSucceeds) {
  // Runs without --headless and still has to succeed, so help must be answered before a display is
  // needed.
  const Result r = RunGame("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--headless", "--frames", "--seed", "--data-dir", "--screenshot",
                             "--report", "--frame-time", "--settings", "--set", "--analytics-url",
                             "--time-url", "--remote-settings-url", "--privacy-url", "--ca-file"})
    EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

TEST(CommandLine, HeadlessRunWritesReportAndScreenshot) {
  const fs::path dir = TempDir("run");
  // The data folder is not created here, only named; the program has to make it before it can
  // write the preferences store checked below.
  const Result r = RunGame("--headless --frames 30 --seed 5 --data-dir " + (dir / "data").string() +
                           " --report " + (dir / "r.json").string() + " --screenshot " +
                           (dir / "shot.png").string());
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(dir / "r.json");
  const auto report = nlohmann::json::parse(in);
  EXPECT_EQ(report["frames"], 30);
  // Thirty frames give 0.5 seconds, so a frame lasts 1/60 second unless --frame-time says
  // otherwise. The tolerance allows for rounding as frame times add up.
  EXPECT_NEAR(report["seconds"].get<double>(), 0.5, 1e-4);
  EXPECT_GT(report["picturesMade"].get<int>(), 0);
  ASSERT_TRUE(fs::exists(dir / "shot.png"));
  std::ifstream png(dir / "shot.png", std::ios::binary);
  char magic[8] = {};
  png.read(magic, 8);
  // A PNG begins with the byte 89 hex followed by the letters P, N and G, hence the offset of 1.
  // The array starts zeroed, so a file too short to read fails the comparison.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  EXPECT_TRUE(fs::exists(dir / "data" / "preferences.sqlite3"));
  fs::remove_all(dir);
}

TEST(CommandLine, TheTerminalShowsWarningsAndErrorsUnlessVerboseAndTheLogKeepsEveryLine) {
  const fs::path dir = TempDir("verbose");
  // Windowed runs take the same setting; headless is what a test machine has.
  const std::string args = "--headless --frames 30 --data-dir " + (dir / "data").string();
  // Counts the level word with a space on each side, so "info" inside a longer word or path is not
  // taken for a level.
  const auto infoLines = [](const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find(" info "); at != std::string::npos;
         at = text.find(" info ", at + 1))
      ++n;
    return n;
  };
  {
    const Result plain = RunGame(args);
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(infoLines(plain.output), 0) << plain.output;
    // Relies on a plain headless run logging at least one error; without one, this check could not
    // tell a filtered terminal from a silent one.
    EXPECT_NE(plain.output.find(" error "), std::string::npos) << "errors still show";
    std::ifstream log(dir / "data" / "rotunda.log");
    // Read before the verbose run, which uses the same data folder, so the lines counted come from
    // the plain run. The extra parentheses keep the declaration from being parsed as a function.
    const std::string logged((std::istreambuf_iterator<char>(log)), {});
    EXPECT_GT(infoLines(logged), 5);
    const Result verbose = RunGame("--verbose " + args);
    ASSERT_EQ(verbose.status, 0) << verbose.output;
    EXPECT_GT(infoLines(verbose.output), 5);
  }
  fs::remove_all(dir);
}

TEST(CommandLine, ASettingThatCannotBeUsedStopsTheStartWithStatusOneAndSaysWhere) {
  const fs::path dir = TempDir("settings");
  const fs::path badFile = dir / "bad.json";
  std::ofstream(badFile) << "{\"web\": {\"timeout\": }}";
  // Read by a component as the scene loads, after the engine has started.
  const fs::path wrongType = dir / "wrong-type.json";
  // Valid JSON, so parsing succeeds and the failure comes only when a text is asked for and a list
  // is found.
  std::ofstream(wrongType) << R"({"ads": {"appKey": ["0badc0de"]}})";
  struct Case {
    std::string environment;  // before the program, as for env(1)
    std::string args;
    std::vector<std::string> mentions;
  };
  // Each message has to name both the key and its source: the option, the environment variable or
  // the file. The broken file has no key to name, so its position stands in.
  const Case cases[] = {
      {"", "--set web.timeout=ten", {"web.timeout", "--set", "ten"}},
      {"ROTUNDA_WEB_TIMEOUT=abc", "", {"web.timeout", "ROTUNDA_WEB_TIMEOUT"}},
      {"", "--settings " + badFile.string(), {badFile.string() + ":1:21"}},
      {"", "--settings " + wrongType.string(), {"ads.appKey", wrongType.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment + c.args);
    // With nothing before the program, env simply runs it, so one command line serves the cases
    // with and without a variable.
    const Result r = RunCommand("env " + c.environment + " " + std::string(ROTUNDA_BIN_DIR) +
                                "/rotunda --headless --frames 1 --data-dir " +
                                (dir / "data").string() + " " + c.args);
    EXPECT_EQ(r.status, 1) << r.output;
    for (const std::string& mention : c.mentions)
      EXPECT_NE(r.output.find(mention), std::string::npos) << mention << " in: " << r.output;
    // The wrong-type message may name ads.appKey and the file but must not quote the value found
    // there.
    EXPECT_EQ(r.output.find("0badc0de"), std::string::npos) << "a secret shown: " << r.output;
  }
  fs::remove_all(dir);
}

TEST(CommandLine, SecretsGivenInAnyWayAppearNeitherOnTheTerminalNorInTheLog) {
  const fs::path dir = TempDir("secrets");
  std::ofstream(dir / "settings.json") << R"({"ads": {"appKey": "c0ffee42"}})";
  // Uses all three routes at once: a file, the environment and --set. The key ads.appKey comes
  // from two of them, so neither the value that is used nor the one it replaces may be shown.
  const Result r = RunCommand(
      "env ROTUNDA_ATTRIBUTION_KEY=attribution-secret-9 " + std::string(ROTUNDA_BIN_DIR) +
      "/rotunda --headless --frames 5 --data-dir " + (dir / "data").string() + " --settings " +
      (dir / "settings.json").string() + " --set ads.appKey=deadbeef");
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream logFile(dir / "data" / "rotunda.log");
  const std::string log{std::istreambuf_iterator<char>(logFile), {}};
  // Proves that the settings file was read and the log written; with an empty log the searches
  // below would pass without testing anything.
  EXPECT_NE(log.find("settings: 1 key from"), std::string::npos) << log;
  for (const char* secret : {"c0ffee42", "attribution-secret-9", "deadbeef"}) {
    EXPECT_EQ(r.output.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  fs::remove_all(dir);
}

// Well-formed keys start both SDKs, so the keys travel as far as they ever do; still no file the
// game writes holds them: the log, the report, the store, the SDKs' own files, the commit log.
TEST(CommandLine, SecretsNeverReachAFileTheGameWrites) {
  const fs::path dir = TempDir("secret-files");
  const std::string adKey = "0a1b2c3d", attributionKey = "AbCdEfGhIjKlMnOpQrStUv";
  // The data folder, report and commit log all lie under one folder, so a single walk finds every
  // file asked for here. The bot plays 3000 frames to give the stores and SDKs something to write.
  const Result r = RunCommand(
      "env ROTUNDA_AD_APP_KEY=" + adKey + " ROTUNDA_ATTRIBUTION_KEY=" + attributionKey + " " +
      std::string(ROTUNDA_BIN_DIR) + "/rotunda --headless --bot --frames 3000 --data-dir " +
      (dir / "data").string() + " --report " + (dir / "r.json").string() + " --commit-log " +
      (dir / "commits.log").string());
  ASSERT_EQ(r.status, 0) << r.output;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Opened as binary because the preferences store is a database, not text; the keys are sought
    // in its raw bytes.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    for (const std::string& secret : {adKey, attributionKey})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << entry.path();
  }
  // The two checks after the walk guard against an empty success: had the SDKs never started or
  // the files landed elsewhere, no secret would be found either.
  EXPECT_GE(files, 5);  // log, store, report, commit log, the SDKs' files
  EXPECT_TRUE(fs::exists(dir / "data" / "attribution.jsonl"));
  fs::remove_all(dir);
}

// Ctrl-C or a service manager's stop ends a long headless run cleanly: the store is committed and
// the program exits with status 0.
TEST(CommandLine, ATerminationRequestEndsAHeadlessRunCleanly) {
  const fs::path dir = TempDir("term");
  // timeout sends TERM after two seconds, and --preserve-status hands on the program's own exit
  // status where timeout would otherwise report 124. A billion frames cannot finish in that time,
  // so the signal is what ends the run.
  const Result r =
      RunCommand("timeout --preserve-status -s TERM 2 " + std::string(ROTUNDA_BIN_DIR) +
                 "/rotunda --headless --bot --quiet --frames 1000000000 --data-dir " +
                 dir.string() + " --report " + (dir / "r.json").string());
  EXPECT_EQ(r.status, 0) << r.output;
  // The data folder is the test folder itself here, so the log lies directly in it.
  std::ifstream log(dir / "rotunda.log");
  const std::string text{std::istreambuf_iterator<char>(log), {}};
  // Status 0 alone would also fit a run that reached its last frame; this line shows that the
  // request ended it. The report must be written all the same.
  EXPECT_NE(text.find("stopped by a quit request"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "r.json"));
  fs::remove_all(dir);
}

TEST(CommandLine, WithoutADisplayTheWindowedRunPointsToHeadless) {
  const std::string command = std::string(ROTUNDA_BIN_DIR) + "/rotunda";
  // Both variables are removed, for X11 and for Wayland, so the test gives the same result on a
  // desktop machine. The arguments are valid, so the status is 1 and not the 2 of a bad command
  // line.
  const Result r = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + command +
                              " --frames 1 --data-dir /tmp/rotunda-cli-nodisplay");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
}

}  // namespace
