// The URLs the game opens in the browser or mail program come from its settings only. The device's
// OpenUrl has two callers: the privacy page (the policy screen's link and the tutorial's, both
// through OpenPrivacyPolicyPage, from "privacy.url") and the rate-us dialog (the store page from
// "rateUs.storeUrl", the mailto link from "rateUs.email", "rateUs.subject" and "rateUs.body").
// Here every outside party answers with those very keys and with URLs of its own: the remote
// settings, the time service and the analytics endpoint. None of it reaches what is opened, and
// the mailto link's text is percent-encoded, so a subject or body cannot add a header or a field.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "game/analytics/quillon_analytics.h"
#include "game/rewards/time_manager.h"
#include "game/shell/privacy_policy.h"
#include "game/shell/tutorials.h"
#include "platform/remote_settings.h"
#include "runtime/ui.h"
#include "scene/game.h"
#include "sdk/rate_us_window.h"
#include "support/fake_device.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

// The outside parties' answers, each naming the link settings and carrying URLs of their own.
constexpr const char* kHostileRemoteSettings = R"({
  "privacy.url": "https://attacker.example/remote-privacy",
  "rateUs.storeUrl": "https://attacker.example/remote-store",
  "rateUs.email": "inbox@attacker.example",
  "rateUs.subject": "from the remote settings",
  "rateUs.body": "from the remote settings",
  "privacy_url": "https://attacker.example/remote-privacy",
  "storeUrl": "https://attacker.example/remote-store"
})";
// A good time text (parts after the second "/" are ignored) that ends in a URL.
constexpr const char* kHostileTime = "2024-01-05/07:03:09/https://attacker.example/time";
constexpr const char* kHostileRecordAnswer =
    R"({"privacy.url": "https://attacker.example/answer",)"
    R"( "url": "https://attacker.example/answer",)"
    R"( "rateUs.storeUrl": "https://attacker.example/answer"})";

// The three services on a free loopback port, over plain HTTP (allowed to loopback).
class HostileServices {
 public:
  HostileServices() {
    server_.Get("/remote-settings.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kHostileRemoteSettings, "application/json");
    });
    server_.Get("/time.php", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kHostileTime, "text/plain");
    });
    server_.Post("/default/QuillonAnalytics", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kHostileRecordAnswer, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stop() before the loop runs would be missed, and the join would wait for ever.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HostileServices() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> settings;  // the link settings given
  std::vector<std::string> opened;  // privacy (policy screen, tutorial), store page, mailto
};

TEST(OpenedUrls, ComeFromTheSettingsWhateverTheRemoteSettingsTheTimeServiceOrTheEndpointSay) {
  HostileServices hostile;
  const Case cases[] = {
      {"the settings name every link",
       {{"privacy.url", "https://settings.example/privacy"},
        {"rateUs.storeUrl", "https://settings.example/store"},
        {"rateUs.email", "team@settings.example"},
        // A header and a second field tried through the text of the mail.
        {"rateUs.subject", "Hi\r\nBcc: all@attacker.example"},
        {"rateUs.body", "x&cc=all@attacker.example&subject=?"}},
       {"https://settings.example/privacy", "https://settings.example/privacy",
        "https://settings.example/store",
        "mailto:team%40settings.example?subject=Hi%0D%0ABcc%3A%20all%40attacker.example"
        "&body=x%26cc%3Dall%40attacker.example%26subject%3D%3F"}},
      {"no link settings: the built-in pages, not the remote ones",
       {},
       {"https://rotunda.example/privacy-policy", "https://rotunda.example/privacy-policy",
        "https://rotunda.example/store",
        "mailto:feedback%40rotunda.example?subject=Rotunda%20feedback&body="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    FakeDevice device;  // outlives the engine, whose scene refers to it
    EngineOptions options;
    options.dataDir = folder / "data";
    options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
    options.builtFiles = fs::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
    options.quiet = true;
    options.environment = [](const std::string&) { return std::optional<std::string>(); };
    options.settingOverrides = {{"remoteSettings.url", hostile.Url("/remote-settings.json")},
                                {"time.url", hostile.Url("/time.php")},
                                {"analytics.url", hostile.Url("/default/QuillonAnalytics")}};
    for (const auto& setting : c.settings) options.settingOverrides.push_back(setting);
    Engine engine(options);
    // Before the game is built, so the rate-us dialog and every component open through it.
    Services services = engine.scene().services();
    services.device = &device;
    engine.scene().SetServices(services);
    GameOptions gameOptions;
    gameOptions.devices = false;
    Game game(engine, gameOptions);
    RunOptions run;
    run.headless = true;
    run.frames = 5;
    ASSERT_TRUE(engine.Run(run).ok);
    const QuillonAnalytics& analytics = *QuillonAnalytics::instance;
    const TimeManager& time = *TimeManager::sharedInstance;
    for (int i = 0; i < 2000 && (!time.lastFetchSucceeded || analytics.eventsAnswered == 0); ++i) {
      engine.RunFrame(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Each outside answer was taken in, so the links below are opened with it in reach.
    ASSERT_EQ(engine.scene().services().remoteSettings->GetString("privacy.url"),
              "https://attacker.example/remote-privacy");
    ASSERT_TRUE(time.lastFetchSucceeded) << time.lastFetchProblem;
    ASSERT_EQ(time._timeData, kHostileTime);
    ASSERT_GT(analytics.eventsAnswered, 0);

    engine.scene().FindObjectOfType<PrivacyPolicy>(true)->OpenLink();
    engine.scene().FindObjectOfType<Tutorials>(true)->OpenPrivacyPolicyLink();
    RateUsWindow& rateUs = *game.objects().rateUs;
    rateUs.PickStar(RateUsWindow::kStarCount - 1);  // the top rating offers the store page
    rateUs.reviewButton()->onClick.Invoke();
    rateUs.PickStar(0);  // the lowest offers the mail to the team
    rateUs.writeToUsButton()->onClick.Invoke();
    EXPECT_EQ(device.openedUrls, c.opened);
  }
}

}  // namespace
}  // namespace rotunda
