// Every HTTPS request the game makes verifies the server: each network channel (the analytics
// upload, the time service, the remote settings) pointed at a loopback server whose certificate
// the game does not trust gets nothing through, and the same channel trusting that certificate
// through web.caFile works, so the refusal is the certificate's doing and nothing else.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "game/analytics/quillon_analytics.h"
#include "game/rewards/time_manager.h"
#include "platform/remote_settings.h"
#include "scene/game.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTimeReply = "2024-01-05/07:03:09";
constexpr const char* kRemoteSettingsReply = R"({"securityProbe": "fetched"})";

struct SeenRequest {
  std::string method, path, body;
};

// An HTTPS server on a free loopback port with a self-signed certificate made for 127.0.0.1. It
// answers every path (the time text, the remote settings, an empty JSON object for a POST) and
// keeps every request that got past the TLS handshake.
class SelfSignedServer {
 public:
  // False when openssl cannot make the certificate or the port cannot be bound.
  bool Start(const fs::path& folder) {
    cert_ = folder / "cert.pem";
    const fs::path key = folder / "key.pem";
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key.string() + "' -out '" + cert_.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
    if (!server_->is_valid()) return false;
    const auto keep = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({req.method, req.path, req.body});
      }
      if (req.path == "/time.php")
        res.set_content(kTimeReply, "text/plain");
      else if (req.path == "/remote-settings.json")
        res.set_content(kRemoteSettingsReply, "application/json");
      else
        res.set_content("{}", "application/json");
    };
    server_->Get(".*", keep);
    server_->Post(".*", keep);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Stop() before the loop runs would be missed, and the join would wait for ever.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  ~SelfSignedServer() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  const fs::path& cert() const { return cert_; }
  std::vector<SeenRequest> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }

 private:
  fs::path cert_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

// One channel of the game's network traffic, as a test sees it from the outside.
struct Channel {
  const char* setting;  // the URL's setting
  const char* path;     // what the game asks for
  const char* method;   // "GET" or "POST"
  // The log's words for the request ending as a network error; the library's reason follows.
  const char* networkErrorLine;
  std::function<bool(Engine&)> ended;  // the channel's request has ended, answered or not
  std::function<bool(Engine&)> used;   // the game took in the server's answer
};

// Every place the game requests a URL: the upload of analytics records, the time service's
// fetch, and the engine's start-up fetch of the remote settings. Nothing else reaches the web.
std::vector<Channel> Channels() {
  return {
      {"analytics.url", "/default/QuillonAnalytics", "POST", "Network error: ",
       [](Engine&) {
         const QuillonAnalytics* a = QuillonAnalytics::instance;
         return a && a->eventsSent > 0 && a->eventsAnswered + a->eventsFailed == a->eventsSent;
       },
       [](Engine&) { return QuillonAnalytics::instance->eventsAnswered > 0; }},
      {"time.url", "/time.php", "GET", "no answer: ",
       [](Engine&) {
         const TimeManager* t = TimeManager::sharedInstance;
         return t && (t->lastFetchSucceeded || !t->lastFetchProblem.empty());
       },
       [](Engine&) {
         const TimeManager& t = *TimeManager::sharedInstance;
         return t.lastFetchSucceeded && t.getCurrentDateNow() == 20240105;
       }},
      // Fetched before the scene loads, waiting for the answer: it has always ended.
      {"remoteSettings.url", "/remote-settings.json", "GET",
       "the fetch from remoteSettings.url failed: ", [](Engine&) { return true; },
       [](Engine& engine) {
         return engine.scene().services().remoteSettings->GetString("securityProbe") == "fetched";
       }},
  };
}

struct Outcome {
  bool ended = false;
  bool used = false;
  std::string log;  // the launch's whole log file
};

// One headless launch with only `channel` pointed at `url`, trusting `caFile` when given.
Outcome Launch(const fs::path& dataDir, const Channel& channel, const std::string& url,
               const std::optional<fs::path>& caFile) {
  Outcome outcome;
  {
    EngineOptions options;
    options.dataDir = dataDir;
    options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
    options.builtFiles = fs::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
    options.quiet = true;
    options.environment = [](const std::string&) { return std::optional<std::string>(); };
    options.settingOverrides = {{channel.setting, url}};
    if (caFile) options.settingOverrides.push_back({"web.caFile", caFile->string()});
    Engine engine(options);
    GameOptions gameOptions;
    gameOptions.devices = false;
    Game game(engine, gameOptions);
    RunOptions run;
    run.headless = true;
    run.frames = 5;
    EXPECT_TRUE(engine.Run(run).ok);
    // The replies come in on real time: frames go on, a little apart, until the request ended.
    for (int i = 0; i < 2000 && !channel.ended(engine); ++i) {
      engine.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.ended = channel.ended(engine);
    outcome.used = outcome.ended && channel.used(engine);
  }
  std::ifstream in(dataDir / "rotunda.log");
  std::ostringstream text;
  text << in.rdbuf();
  outcome.log = text.str();
  return outcome;
}

// The rest of the log line that starts with `words`; empty when there is none.
std::string LineAfter(const std::string& log, const std::string& words) {
  const std::size_t at = log.find(words);
  if (at == std::string::npos) return "";
  const std::size_t end = log.find('\n', at);
  return log.substr(at + words.size(), end == std::string::npos ? end : end - at - words.size());
}

TEST(TlsChannels, EveryChannelRefusesAnUntrustedServerAndWorksOnceItsCertificateIsTrusted) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
  TempFolder folder;
  SelfSignedServer server;
  ASSERT_TRUE(server.Start(folder.path())) << "the test's HTTPS server did not start";

  for (const Channel& channel : Channels()) {
    SCOPED_TRACE(channel.setting);
    const std::string url = server.Url(channel.path);

    const Outcome refused =
        Launch(folder / (std::string(channel.setting) + "-refused"), channel, url, std::nullopt);
    EXPECT_TRUE(refused.ended);
    EXPECT_FALSE(refused.used);
    const std::string reason = LineAfter(refused.log, channel.networkErrorLine);
    EXPECT_NE(reason.find("certificate"), std::string::npos)
        << "no network error naming the certificate in the log:\n"
        << refused.log;
    for (const SeenRequest& got : server.Seen())
      ADD_FAILURE() << "a request got past the handshake: " << got.method << " " << got.path
                    << " with " << got.body.size() << " bytes of body";

    // The same launch trusting the server's own certificate: the channel itself works.
    const Outcome trusted =
        Launch(folder / (std::string(channel.setting) + "-trusted"), channel, url, server.cert());
    EXPECT_TRUE(trusted.used) << trusted.log;
    const std::vector<SeenRequest> seen = server.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().method, channel.method);
    EXPECT_EQ(seen.front().path, channel.path);
    if (std::string(channel.method) == "POST") {
      EXPECT_FALSE(seen.front().body.empty());
    }
    server.Forget();
  }
}

// Plain http:// reaches only this machine on every channel, as the analytics upload always did:
// a time or a settings file from another host without TLS is anyone's to forge on the way.
TEST(TlsChannels, EveryChannelRefusesPlainHttpToAnotherMachine) {
  TempFolder folder;
  for (Channel channel : Channels()) {
    SCOPED_TRACE(channel.setting);
    // The analytics upload refuses the URL at start and so never sends.
    if (std::string(channel.setting) == "analytics.url")
      channel.ended = [](Engine&) { return true; };
    // TEST-NET-1: never routed, so nothing could answer it anyway.
    const Outcome outcome = Launch(folder / channel.setting, channel,
                                   std::string("http://192.0.2.1") + channel.path, std::nullopt);
    EXPECT_TRUE(outcome.ended);
    EXPECT_FALSE(outcome.used);
    EXPECT_NE(outcome.log.find("192.0.2.1"), std::string::npos) << outcome.log;
    EXPECT_NE(outcome.log.find("https://"), std::string::npos) << outcome.log;
  }
}

}  // namespace
}  // namespace rotunda
