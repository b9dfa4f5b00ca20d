// The game's records reach rotunda-services over HTTPS: the first start sends GameInstalled and
// the next GameOpened with the same identity, a lost run sends GameOver with that run's figures,
// and a server whose certificate the game does not trust gets nothing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "game/analytics/quillon_analytics.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/screens/lose_screen.h"
#include "scene/bot.h"
#include "scene/game.h"
#include "services_server.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

bool MakeLocalCa(const fs::path& dir) {
  const std::string script = std::string(ROTUNDA_SOURCE_DATA_DIR) + "/../scripts/make-local-ca.sh";
  return std::system(("'" + script + "' '" + dir.string() + "' >/dev/null").c_str()) == 0;
}

struct Figures {
  std::string room, bosses, tokens;
};

struct LaunchResult {
  nlohmann::ordered_json report;
  std::vector<Figures> losses;  // the figures of each lost run, as the lose screen opened
};

// One launch of the game, headless with the bot, sending its records to `url` and trusting `ca`.
// After the frames it runs on until every upload has ended.
LaunchResult Launch(const fs::path& dataDir, const std::string& url, const fs::path& ca,
                    int frames) {
  EngineOptions options;
  options.dataDir = dataDir;
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.builtFiles = fs::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
  options.seed = 7;
  options.quiet = true;
  options.environment = [](const std::string&) { return std::optional<std::string>(); };
  options.settingOverrides = {{"analytics.url", url}, {"web.caFile", ca.string()}};
  Engine engine(options);
  Game game(engine);
  // A player of little skill, so that a short launch meets a loss.
  BotOptions play;
  play.lateChance = BotOptions::LateChanceOfSkill(0.0);
  Bot bot(game.objects(), 7, play);
  const MainMenu& menu = *game.objects().mainMenu;
  const SceneObject& loseScreen = *game.objects().loseScreen->gameObject();
  LaunchResult launch;
  bool wasShowing = false;
  RunOptions run;
  run.headless = true;
  run.frames = frames;
  run.beforeFrame = [&](std::int64_t frame, FrameInput& input) {
    const bool showing = loseScreen.activeSelf();
    if (showing && !wasShowing)
      launch.losses.push_back({std::to_string(menu.roomMan->levelNum + 1),
                               std::to_string(menu.roomMan->NumberOfPassedBosses),
                               std::to_string(menu.tokens)});
    wasShowing = showing;
    bot.BeforeFrame(frame, input);
  };
  RunResult result = engine.Run(run);
  EXPECT_TRUE(result.ok) << result.error;
  const QuillonAnalytics& analytics = *QuillonAnalytics::instance;
  // The uploads end in real time, on the server's threads: frames go on, a little apart.
  for (int i = 0;
       i < 2000 && analytics.eventsAnswered + analytics.eventsFailed < analytics.eventsSent; ++i) {
    engine.Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  launch.report = game.Report(result);
  return launch;
}

struct ServicesOverTls : testing::Test {
  TempFolder folder;
  std::optional<services::ServicesServer> server;
  std::string url;

  void SetUp() override {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    ASSERT_TRUE(MakeLocalCa(folder / "ca"));
    services::ServicesOptions options;
    options.tlsPort = 0;
    options.certFile = folder / "ca/server.pem";
    options.keyFile = folder / "ca/server.key";
    options.dbFile = folder / "services.sqlite";
    server.emplace(options);
    server->Start();
    url = server->httpsUrl() + "/default/QuillonAnalytics";
  }
  nlohmann::json Events() {
    const auto res = httplib::Client(server->httpUrl()).Get("/events");
    EXPECT_TRUE(res && res->status == 200);
    return res ? nlohmann::json::parse(res->body) : nlohmann::json::array();
  }
};

std::string Param(const nlohmann::json& record, const std::string& key) {
  for (const auto& p : record["eventParams"])
    if (p["Key"] == key) return p["Value"];
  return "(none)";
}

TEST_F(ServicesOverTls, TheFirstStartIsAnInstallTheNextAnOpeningAndALossCarriesItsFigures) {
  const LaunchResult first = Launch(folder / "data", url, folder / "ca/ca.pem", 3000);
  ASSERT_FALSE(first.losses.empty()) << "the bot lost no run in 3000 frames";
  const LaunchResult second = Launch(folder / "data", url, folder / "ca/ca.pem", 10);
  EXPECT_EQ(first.report["eventsFailed"], 0);
  EXPECT_EQ(first.report["eventsAnswered"], first.report["eventsSent"]);

  const nlohmann::json events = Events();
  ASSERT_GE(events.size(), 3u);
  // Each record travels alone, so the first launch's may arrive in any order among themselves.
  std::vector<nlohmann::json> installed, lost, opened;
  for (const auto& record : events) {
    if (record["EventNameString"] == "GameInstalled") installed.push_back(record);
    if (record["EventNameString"] == "GameOver") lost.push_back(record);
    if (record["EventNameString"] == "GameOpened") opened.push_back(record);
  }
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed.front()["EventType"], 0);
  const std::string identity = installed.front()["DeviceID"];
  for (const auto& record : events) EXPECT_EQ(record["DeviceID"], identity);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(events.back()["EventNameString"], "GameOpened");  // the second launch sent only it
  // The same figures, loss for loss, whatever order the uploads arrived in.
  std::multiset<std::string> sent, seen;
  for (const auto& record : lost)
    sent.insert(Param(record, "Room Number") + "/" + Param(record, "Bosses Passed") + "/" +
                Param(record, "Tokens Received"));
  for (const Figures& loss : first.losses)
    seen.insert(loss.room + "/" + loss.bosses + "/" + loss.tokens);
  EXPECT_EQ(sent, seen);
}

TEST_F(ServicesOverTls, AServerWhoseCertificateIsNotTrustedGetsNothing) {
  ASSERT_TRUE(MakeLocalCa(folder / "other-ca"));
  const LaunchResult launch = Launch(folder / "data", url, folder / "other-ca/ca.pem", 10);
  EXPECT_GE(launch.report["eventsFailed"].get<int>(), 1);
  EXPECT_EQ(launch.report["eventsAnswered"], 0);
  EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace rotunda
