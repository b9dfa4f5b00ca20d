// The attribution stand-in: its lines in the file and in memory, kept across launches, the
// developer key kept out of both the file and the log, and a file that cannot be written.
#include "sdk/json_lines_attribution.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

constexpr const char* kKey = "AbCdEfGhIjKlMnOpQrStUv";

// Returns no lines when the file cannot be opened, so a missing file shows up as a mismatch with
// the expected lines.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(JsonLinesAttributionTest, EveryCallIsOneLineInTheFileAndInMemoryAppendedAcrossLaunches) {
  TempFolder folder;
  const auto path = folder / "attribution.jsonl";
  RecordingLog log;
  std::vector<std::string> firstLaunch;
  {
    // The block ends this object's life before another one opens the same path, as a restart
    // would.
    JsonLinesAttribution sdk(path, log);
    sdk.SetCustomerUserId("English-LinuxPlayer-PC-Linux-1-2-3-id");
    sdk.SetAppId("org.rotunda.game");
    sdk.SendEvent("Game_lost", {{"af_room_number", "7"}, {"af_passed_bosses", "1"}});
    firstLaunch = sdk.lines();
    EXPECT_EQ(FileLines(path), firstLaunch);  // flushed at once, not at the end
  }
  EXPECT_EQ(
      firstLaunch,
      (std::vector<std::string>{
          R"({"call":"SetCustomerUserId","userId":"English-LinuxPlayer-PC-Linux-1-2-3-id"})",
          R"({"call":"SetAppId","appId":"org.rotunda.game"})",
          R"({"call":"SendEvent","name":"Game_lost","parameters":{"af_room_number":"7","af_passed_bosses":"1"}})"}));

  JsonLinesAttribution again(path, log);
  again.SetUninstallToken("0a1b");
  std::vector<std::string> expected = firstLaunch;
  expected.push_back(R"({"call":"SetUninstallToken","token":"0a1b"})");
  // The file holds the three earlier lines plus the new one, four in all, while the new object's
  // memory holds just its own.
  EXPECT_EQ(FileLines(path), expected);
  EXPECT_EQ(again.lines().size(), 1u);
}

TEST(JsonLinesAttributionTest, TheDeveloperKeyIsNeverWrittenNorLogged) {
  TempFolder folder;
  const auto path = folder / "attribution.jsonl";
  RecordingLog log;
  JsonLinesAttribution sdk(path, log);
  sdk.SetDeveloperKey(kKey);
  sdk.Start(kKey, "Attribution Callbacks");

  // These raw strings need the delimiter j: the value (set) followed by a quote contains the two
  // characters that would end a plain raw string.
  EXPECT_EQ(
      sdk.lines(),
      (std::vector<std::string>{
          R"j({"call":"SetDeveloperKey","developerKey":"(set)"})j",
          R"j({"call":"Start","developerKey":"(set)","callbackObject":"Attribution Callbacks"})j"}));
  // The key is searched for in the whole text of the file, so it would be found in whichever field
  // it had been written.
  EXPECT_EQ(FileText(path).find(kKey), std::string::npos);
  EXPECT_FALSE(log.Contains(kKey));
  EXPECT_TRUE(sdk.started());
  // The key is hidden only in what is written out; the object still hands back the real value.
  EXPECT_EQ(sdk.developerKey(), kKey);
}

TEST(JsonLinesAttributionTest, AMalformedKeyIsWarnedAboutBySettingNotByValue) {
  struct Case {
    const char* key;
    bool warned;
  };
  // The accepted key has 22 letters. The others break one rule each: one letter too few, the right
  // length with a character that is no letter, and no key at all.
  const Case cases[] = {
      {kKey, false},
      {"AbCdEfGhIjKlMnOpQrStU", true},   // 21
      {"AbCdEfGhIjKl-nOpQrStUv", true},  // a dash
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    RecordingLog log;
    JsonLinesAttribution sdk("", log);
    sdk.SetDeveloperKey(c.key);
    EXPECT_EQ(log.Contains("the developer key (attribution.developerKey) is not 22 letters"),
              c.warned);
    // A search for an empty text succeeds in any line, so this check only means something for a
    // key with characters.
    if (*c.key) {
      EXPECT_FALSE(log.Contains(c.key));
    }
  }
}

TEST(JsonLinesAttributionTest, AFileThatCannotBeOpenedIsSaidOnceAndTheCallsStayInMemory) {
  TempFolder folder;
  RecordingLog log;
  // Opening a file for appending does not create its parent folder, so this path fails on each
  // attempt.
  JsonLinesAttribution sdk(folder / "missing-folder" / "attribution.jsonl", log);
  sdk.SetAppId("org.rotunda.game");
  sdk.SetAppId("org.rotunda.game");

  EXPECT_EQ(sdk.lines().size(), 2u);
  // Two calls leave two lines in memory but one error in the log, so the failure is not repeated
  // for each call.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("cannot append to"), std::string::npos);
  EXPECT_EQ(log.levels[0], LogLevel::Error);
}

}  // namespace
}  // namespace rotunda
