// Replays through the program: a recorded session (the bot against live services, a tap script
// over a played store, a windowed session's real frame times) plays back with no network to the
// same report, store and screenshot; the data folder keeps the last two sessions and the log's
// error lines name the last; a replay made with other data files, or a damaged one, is refused
// saying why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/run_command.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

const std::string kGame = std::string(ROTUNDA_BIN_DIR) + "/rotunda";

test::CommandResult Game(const std::string& args) {
  return test::RunCommand(kGame + " " + args + " 2>&1");
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

nlohmann::json Report(const fs::path& file) { return nlohmann::json::parse(Bytes(file)); }

// Every key and value of a preference store, as text.
std::map<std::string, std::string> Store(const fs::path& file) {
  std::map<std::string, std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, typeof(value), value FROM preferences", -1, &s, nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW)
      rows[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] =
          std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))) + ":" +
          reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return rows;
}

// Plays `replay` headless in a fresh folder and expects the recorded session's report, store and
// screenshot.
void ExpectSameEnd(const TempFolder& folder, const fs::path& replay, const fs::path& recordedDir,
                   const std::string& name) {
  SCOPED_TRACE(name);
  const fs::path played = folder / (name + "-played");
  const auto r = Game("--headless --replay " + replay.string() + " --data-dir " + played.string() +
                      " --report " + (folder / (name + "-2.json")).string() + " --screenshot " +
                      (folder / (name + "-2.png")).string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Report(folder / (name + "-2.json")), Report(folder / (name + "-1.json")));
  const auto store = Store(played / "preferences.sqlite3");
  EXPECT_GT(store.size(), 3u);
  EXPECT_EQ(store, Store(recordedDir / "preferences.sqlite3"));
  EXPECT_TRUE(Bytes(folder / (name + "-2.png")) == Bytes(folder / (name + "-1.png")))
      << "the screenshots differ";
}

// rotunda-services on a free loopback port, stopped at the end.
struct Services {
  explicit Services(const TempFolder& folder) {
    const fs::path ready = folder / "ready.json";
    const auto r =
        test::RunCommand(std::string(ROTUNDA_BIN_DIR) + "/rotunda-services --port 0 " + "--db " +
                         (folder / "services.sqlite").string() + " --ready-file " + ready.string() +
                         " >/dev/null 2>&1 & echo $!");
    pid = std::stoi(r.output);
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    url = nlohmann::json::parse(Bytes(ready)).value("http", "");
  }
  ~Services() { Stop(); }
  void Stop() {
    if (pid > 0) ::kill(pid, SIGTERM);
    pid = 0;
  }
  int pid = 0;
  std::string url;
};

TEST(Replay, BotGameAgainstLiveServicesReplaysWithoutThem) {
  TempFolder folder;
  Services services(folder);
  ASSERT_FALSE(services.url.empty());
  const fs::path data = folder / "data";
  // Ads that load and fill half the time, the time service, uploads and fetched settings: every
  // outside answer the game can meet. Long enough for the bot's runs to meet an advertisement
  // (a continue's video comes after the second loss).
  const auto r =
      Game("--headless --bot --frames 12000 --seed 11 --data-dir " + data.string() +
           " --set ads.appKey=0123abcd --set ads.fillRate=0.5 --time-url " + services.url +
           "/time.php --analytics-url " + services.url +
           "/default/QuillonAnalytics --remote-settings-url " + services.url +
           "/remote-settings.json --report " + (folder / "bot-1.json").string() + " --screenshot " +
           (folder / "bot-1.png").string() + " --record " + (folder / "bot.replay").string());
  ASSERT_EQ(r.status, 0) << r.output;
  services.Stop();
  const nlohmann::json report = Report(folder / "bot-1.json");
  EXPECT_GT(report["eventsAnswered"].get<int>(), 0) << "no upload was answered";
  EXPECT_GT(report["interstitialsShown"].get<int>() + report["rewardedShown"].get<int>(), 0);
  // The data folder's own copy is the same replay.
  EXPECT_EQ(Bytes(data / "last-session.replay"), Bytes(folder / "bot.replay"));
  ExpectSameEnd(folder, folder / "bot.replay", data, "bot");
}

TEST(Replay, TapGameOverAPlayedStoreReplaysAndTheLastTwoSessionsAreKept) {
  TempFolder folder;
  const fs::path data = folder / "data";
  ASSERT_EQ(Game("--headless --bot --frames 3000 --seed 2 --data-dir " + data.string()).status, 0);
  std::ofstream(folder / "taps.txt") << "60 360 640\n200 360 640\n400 360 300\n900 360 640\n";
  const auto r =
      Game("--headless --taps " + (folder / "taps.txt").string() +
           " --frames 1500 --seed 3 --data-dir " + data.string() + " --report " +
           (folder / "taps-1.json").string() + " --screenshot " + (folder / "taps-1.png").string());
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(fs::exists(data / "previous-session.replay"));
  // Without a time service the game logs an error, and the line says where the replay is.
  EXPECT_NE(Bytes(data / "rotunda.log")
                .find("error no time service: set time.url (ROTUNDA_TIME_URL or --time-url) to "
                      "the service's URL, path /time.php (this session's replay: " +
                      (data / "last-session.replay").string() + ")"),
            std::string::npos);
  ExpectSameEnd(folder, data / "last-session.replay", data, "taps");
}

TEST(Replay, WindowedSessionWithRealFrameTimesReplaysHeadless) {
  TempFolder folder;
  const fs::path data = folder / "data";
  const auto r =
      test::RunCommand("DISPLAY=${DISPLAY:-:0} SDL_VIDEODRIVER=dummy " + kGame +
                       " --bot --frames 480 --seed 5 --quiet --data-dir " + data.string() +
                       " --report " + (folder / "window-1.json").string() + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  const nlohmann::json recorded = Report(folder / "window-1.json");
  EXPECT_NE(recorded["seconds"].get<double>(), 480.0 / 60.0)
      << "the window ran at a fixed frame time";
  EXPECT_GT(recorded["doorHits"].get<int>(), 0) << "the bot did not play";
  // The headless playback draws off-screen what the window drew.
  const auto played =
      Game("--headless --replay " + (data / "last-session.replay").string() + " --data-dir " +
           (folder / "played").string() + " --report " + (folder / "window-2.json").string());
  ASSERT_EQ(played.status, 0) << played.output;
  // Only what the drawing cost differs: a window draws every frame, a headless run none.
  nlohmann::json window = Report(folder / "window-1.json");
  nlohmann::json headless = Report(folder / "window-2.json");
  window.erase("picturesMade");
  headless.erase("picturesMade");
  EXPECT_EQ(headless, window);
  EXPECT_EQ(Store(folder / "played/preferences.sqlite3"), Store(data / "preferences.sqlite3"));
}

TEST(Replay, RefusedWithOtherDataFilesOrAFolderThatHoldsAStore) {
  TempFolder folder;
  const fs::path data = folder / "data";
  ASSERT_EQ(Game("--headless --bot --frames 300 --data-dir " + data.string()).status, 0);
  const fs::path replay = data / "last-session.replay";
  const fs::path files = folder / "files";
  fs::copy(ROTUNDA_SOURCE_DATA_DIR, files);
  std::ofstream(files / "scene.json", std::ios::app) << "\n";
  struct Case {
    std::string args;
    std::string says;
  };
  const Case cases[] = {
      {"--data-files " + files.string(), (files / "scene.json").string() + " differs"},
      {"--data-dir " + data.string(), "already holds preferences.sqlite3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = Game("--headless --replay " + replay.string() + " " + c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(replay.string()), std::string::npos) << r.output;
  }
}

TEST(Replay, DamagedOrCutShortReplayIsACleanError) {
  TempFolder folder;
  const fs::path data = folder / "data";
  ASSERT_EQ(Game("--headless --bot --frames 600 --data-dir " + data.string()).status, 0);
  const std::string good = Bytes(data / "last-session.replay");
  std::string damaged = good;
  damaged[good.size() - 5] ^= 0x20;
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"damaged", damaged, 1, "is damaged"},
      {"header", good.substr(0, 40), 1, "cut short inside its header"},
      {"text", "frame 1 x y\n", 1, "is not a replay file"},
      // What a crash leaves: the whole seconds before it play.
      {"crashed", good.substr(0, good.size() - 10), 0, "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / (std::string(c.name) + ".replay");
    std::ofstream(file, std::ios::binary) << c.bytes;
    const auto r = Game("--headless --replay " + file.string());
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(file.string()), std::string::npos) << r.output;
  }
}

TEST(Replay, ASessionKilledMidwayLeavesAReplayThatPlaysUpToTheKill) {
  TempFolder folder;
  const fs::path data = folder / "data";
  const auto started = test::RunCommand(kGame + " --headless --bot --frames 2000000 --data-dir " +
                                        data.string() + " >/dev/null 2>&1 & echo $!");
  const int pid = std::stoi(started.output);
  const fs::path replay = data / "last-session.replay";
  // Killed once a few chunks are out, with no chance to write its end.
  for (int i = 0; i < 1000 && (!fs::exists(replay) || fs::file_size(replay) < 2000); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto r =
      Game("--headless --replay " + replay.string() + " --report " + (folder / "r.json").string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("cut short"), std::string::npos) << r.output;
  EXPECT_GE(Report(folder / "r.json")["frames"].get<int>(), 299);
}

}  // namespace
}  // namespace rotunda
