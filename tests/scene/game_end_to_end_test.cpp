// The whole game, headless, played by the bot through the pointer input: it passes rooms, pays 40
// tokens for each, keeps the balance across a restart, and plays the same from the same seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

nlohmann::json Play(const fs::path& dataDir, const fs::path& report, int frames, int seed) {
  const std::string command = std::string(ROTUNDA_BIN_DIR) + "/rotunda --headless --bot --frames " +
                              std::to_string(frames) + " --seed " + std::to_string(seed) +
                              " --data-dir " + dataDir.string() + " --report " + report.string() +
                              " 2>&1";
  const rotunda::test::CommandResult played = rotunda::test::RunCommand(command);
  EXPECT_EQ(played.status, 0) << played.output;
  std::ifstream in(report);
  return nlohmann::json::parse(in);
}

struct EndToEnd : testing::Test {
  fs::path dir =
      fs::temp_directory_path() / ("rotunda-e2e-" + std::to_string(::getpid()) + "-" +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(EndToEnd, TheBotPassesThirtyRoomsBeatsBossesAndKeepsWhatItWonAcrossARestart) {
  const auto r = Play(dir / "data", dir / "r.json", 54000, 7);
  EXPECT_GE(r["roomsPassed"].get<int>(), 30);
  EXPECT_GE(r["runsStarted"].get<int>(), 2);
  // 40 for every room, and a beaten boss pays its reward (at least 50) and 100 more.
  const int rooms = r["roomsPassed"].get<int>(), bosses = r["bossesBeaten"].get<int>();
  // and every pack the bot bought in the test store pays 3000.
  EXPECT_GE(r["tokens"].get<int>(), 40 * rooms + 150 * bosses + 3000 * r["purchases"].get<int>());
  EXPECT_GE(bosses, 3);
  // The first common character, and a card for every boss. (Secret characters come from
  // milestones, room 10 of a run or days in a row, that this seed's runs need not reach; the run
  // controller's tests pin them.)
  const auto& unlocked = r["unlockedCharacters"];
  EXPECT_EQ(
      unlocked["Common"].get<int>() + unlocked["Rare"].get<int>() + unlocked["Epic"].get<int>(),
      1 + bosses);
  EXPECT_GE(r["doorHits"].get<int>(), r["roomsPassed"].get<int>());
  EXPECT_GE(r["shakes"].get<int>(), r["doorHits"].get<int>());
  // Vibration is on by default: every door or boss hit, and every loss at the wall.
  EXPECT_EQ(r["vibrations"].get<int>(), r["doorHits"].get<int>() + r["runsLost"].get<int>());
  EXPECT_EQ(r["player"], "0Common");
  EXPECT_TRUE(r["policyAccepted"].get<bool>());  // the bot accepted the gate of the first launch
  // Every distinct boss beaten leaves its trophy.
  EXPECT_GE(r["trophiesUnlocked"].get<int>(), 1);
  EXPECT_LE(r["trophiesUnlocked"].get<int>(), bosses);

  // A second launch on the same data directory starts from the stored balance.
  const auto again = Play(dir / "data", dir / "again.json", 2, 7);
  EXPECT_EQ(again["tokens"], r["tokens"]);
  EXPECT_GE(again["bestScore"].get<int>(), r["tokens"].get<int>());
  EXPECT_EQ(again["unlockedCharacters"], r["unlockedCharacters"]);
}

TEST_F(EndToEnd, WithTheDefaultTestAdsTheLaunchInterstitialShowsOnTheThirdLaunch) {
  std::vector<int> shown;
  for (int launch = 1; launch <= 4; ++launch) {
    const fs::path report = dir / ("launch" + std::to_string(launch) + ".json");
    const std::string command = std::string(ROTUNDA_BIN_DIR) +
                                "/rotunda --headless --frames 120 --set ads.appKey=0a1b2c3d" +
                                " --data-dir " + (dir / "data").string() + " --report " +
                                report.string() + " 2>&1";
    const rotunda::test::CommandResult played = rotunda::test::RunCommand(command);
    ASSERT_EQ(played.status, 0) << played.output;
    std::ifstream in(report);
    shown.push_back(nlohmann::json::parse(in)["interstitialsShown"].get<int>());
  }
  // Every third launch (the scene's adDisplayAfter), counted again after each one shown.
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 0}));
}

TEST_F(EndToEnd, TheSameSeedPlaysTheSameRun) {
  auto a = Play(dir / "a", dir / "a.json", 6000, 11);
  auto b = Play(dir / "b", dir / "b.json", 6000, 11);
  // The gift counts down on the device's clock, which runs on between the two runs.
  EXPECT_EQ(a.contains("giftSecondsLeft"), b.contains("giftSecondsLeft"));
  a.erase("giftSecondsLeft");
  b.erase("giftSecondsLeft");
  EXPECT_EQ(a, b);
}

}  // namespace
