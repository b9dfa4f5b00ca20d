// Remote settings at start-up: a good reply is used and cached; a failed, refused, slow or
// malformed one falls back to the cache, then to the bundled file, with one clear log line. The
// engine fetches them before the scene, hands its settings and web requests to the scene and moves
// the requests on every frame.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "engine/curl_web_requests.h"
#include "engine/engine.h"
#include "engine/json_remote_settings.h"
#include "engine/layered_settings.h"
#include "platform/remote_settings.h"
#include "runtime/scene.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Serves fixed replies on a free loopback port.
class SettingsServer {
 public:
  SettingsServer() {
    Serve("/good", 200, R"({"source": "fetched", "max_hits_of_door": 9})");
    // Cut off after the comma, so it arrives with status 200 but does not parse as JSON.
    Serve("/malformed", 200, R"({"source": "fetched",)");
    Serve("/array", 200, R"(["source", "fetched"])");
    // Well-formed JSON with a number a double can hold but an int cannot, so it can only be
    // refused by a check on the value, not by the parser.
    Serve("/far", 200, R"({"source": "fetched", "max_hits_of_door": -1e308})");
    Serve("/fail", 500, R"({"source": "an error page"})");
    // Binding comes before the thread starts, so port_ is settled before Url can be called and is
    // not written while the thread runs. The wait below keeps a test from sending its request, or
    // the destructor from calling stop, before the server is running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~SettingsServer() {
    // stop makes listen_after_bind return, which lets join finish. Without the join, destroying
    // the still joinable thread would end the whole program.
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Serve(const std::string& path, int status, std::string body) {
    // The handler runs long after Serve has returned, on the server's side, so it holds its own
    // copies of status and body.
    server_.Get(path, [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A loopback port that takes connections into its backlog and never answers them.
class SilentPort {
 public:
  SilentPort() {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system to pick a free one;
    // getsockname then reads back which port that was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // Nothing calls accept. The system still completes a client's connection from the backlog, so
    // the client connects, sends its request and waits until its own time limit runs out, unlike
    // with a refused connection.
    listen(socket_, 8);
    socklen_t length = sizeof(address);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { close(socket_); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

void WriteText(const fs::path& file, std::string_view text) {
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the caller goes on. Binary mode keeps the bytes as given.
  std::ofstream(file, std::ios::binary) << text;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so callers that care whether it exists
  // check that separately.
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RemoteSettingsFetchTest, AGoodReplyIsUsedAndCachedAndAnyOtherFallsBackInOneLogLine) {
  SettingsServer server;
  SilentPort silent;
  const std::string cached = R"({"source": "cached"})";
  struct Case {
    const char* name;
    std::optional<std::string> url;  // none: not set
    bool cacheBefore;
    std::string source;       // the "source" value read
    const char* logMentions;  // in the one warning or error; "" when there is none
  };
  // The sources show the order of fallback: the cache when cacheBefore is true, the bundled file
  // otherwise. The "/far" reply also carries "source": "fetched", yet "cached" or "bundled" is
  // expected, so one bad value rejects the whole reply and not just that key.
  const Case cases[] = {
      {"a good reply", server.Url("/good"), false, "fetched", ""},
      {"a good reply replaces the cache", server.Url("/good"), true, "fetched", ""},
      {"a malformed reply", server.Url("/malformed"), true, "cached", "the reply of"},
      {"a reply that is not an object", server.Url("/array"), false, "bundled", "holds array"},
      {"a value out of its range", server.Url("/far"), true, "cached", "-1e+308"},
      {"a value out of its range, no cache", server.Url("/far"), false, "bundled",
       "\"max_hits_of_door\""},
      {"an error status", server.Url("/fail"), true, "cached", "HTTP status 500"},
      {"a refused connection", "http://127.0.0.1:1/", false, "bundled", "failed"},
      {"no answer in time", silent.Url(), true, "cached", "timed out"},
      {"no URL", std::nullopt, true, "cached", ""},
      {"an empty URL", "", false, "bundled", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path cacheFile = folder / "remote-settings.json";
    const fs::path bundledFile = folder / "bundled.json";
    WriteText(bundledFile, R"({"source": "bundled"})");
    if (c.cacheBefore) WriteText(cacheFile, cached);
    RecordingLog log;
    SettingsSources sources;
    if (c.url) sources.overrides = {{"remoteSettings.url", *c.url}};
    const auto settings = LayeredSettings::Load(sources, log);
    CurlWebRequests web(WebRequestOptions{}, log);
    // Drops what loading the settings and creating the web requests logged, so that only lines
    // from StartRemoteSettings are counted. Both lists are cleared together because the loop below
    // pairs them by index.
    log.lines.clear();
    log.levels.clear();

    const auto remote = StartRemoteSettings(*settings, web, cacheFile, bundledFile, 0.3, log);

    EXPECT_EQ(remote->GetString("source"), c.source);
    std::vector<std::string> problems;
    // Info lines are allowed in every case; anything at another level counts as a problem, and a
    // failing case must produce exactly one.
    for (std::size_t i = 0; i < log.lines.size(); ++i)
      if (log.levels[i] != LogLevel::Info) problems.push_back(log.lines[i]);
    if (*c.logMentions == '\0') {
      EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems[0].find(c.logMentions), std::string::npos) << problems[0];
      EXPECT_NE(problems[0].find("remoteSettings.url"), std::string::npos) << problems[0];
    }
    if (c.source == "fetched") {
      // The cache must hold the reply byte for byte as the server sent it, also where an older
      // copy was there before.
      EXPECT_EQ(ReadText(cacheFile), R"({"source": "fetched", "max_hits_of_door": 9})");
    } else {
      // A failed fetch neither creates a cache file nor touches the one it fell back to, so the
      // last good copy is there for the next start.
      EXPECT_EQ(fs::exists(cacheFile), c.cacheBefore);
      if (c.cacheBefore) {
        EXPECT_EQ(ReadText(cacheFile), cached);
      }
    }
    EXPECT_FALSE(fs::exists(folder / "remote-settings.json.partial"));
    // Expected for an unset and for an empty URL alike. Those cases also expect no problems, so
    // this line has to be logged at Info level.
    EXPECT_EQ(log.Contains("the channel is off"), !c.url || c.url->empty());
  }
}

TEST(RemoteSettingsFetchTest, ACacheThatCannotBeWrittenStillLetsTheFetchedCopyBeUsed) {
  SettingsServer server;
  TempFolder folder;
  RecordingLog log;
  SettingsSources sources;
  sources.overrides = {{"remoteSettings.url", server.Url("/good")}};
  const auto settings = LayeredSettings::Load(sources, log);
  CurlWebRequests web(WebRequestOptions{}, log);
  // The parent folder does not exist, which makes the write fail. The bundled file is not created
  // either, so the 9 read below can only come from the reply itself.
  const fs::path cacheFile = folder / "no such folder" / "remote-settings.json";
  const auto remote =
      StartRemoteSettings(*settings, web, cacheFile, folder / "bundled.json", 0.3, log);
  EXPECT_EQ(remote->GetInt("max_hits_of_door"), 9);
  EXPECT_TRUE(log.Contains("cannot cache the fetched copy"));
}

EngineOptions TestEngineOptions(const TempFolder& folder) {
  EngineOptions options;
  options.dataDir = folder / "data";
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.quiet = true;
  // Every variable reads as unset, so the environment of the machine running the tests cannot
  // change the settings.
  options.environment = [](const std::string&) { return std::nullopt; };
  return options;
}

TEST(RemoteSettingsFetchTest, TheEngineFetchesBeforeTheSceneAndMovesRequestsOnEveryFrame) {
  SettingsServer server;
  TempFolder folder;
  EngineOptions options = TestEngineOptions(folder);
  options.settingOverrides = {{"remoteSettings.url", server.Url("/good")}};
  // Declared after the server and the folder, so it is destroyed before them and does not outlive
  // what it uses.
  Engine engine(options);

  const Services& services = engine.scene().services();
  ASSERT_NE(services.settings, nullptr);
  ASSERT_NE(services.webRequests, nullptr);
  ASSERT_NE(services.remoteSettings, nullptr);
  // Read before Load is called on the scene: the values must already be there once the constructor
  // returns.
  EXPECT_EQ(services.remoteSettings->GetInt("max_hits_of_door"), 9);
  EXPECT_TRUE(fs::exists(folder / "data" / "remote-settings.json"));
  EXPECT_EQ(services.settings->Text("remoteSettings.url"), server.Url("/good"));

  engine.scene().Load();
  const auto reply = services.webRequests->Get(server.Url("/fail"));
  // Only Frame is called here, so the request finishes only if the engine moves it along. The loop
  // stops as soon as the reply is done; the limit of 2000 frames, at least 4 seconds of sleep,
  // turns a stuck request into a failed check instead of a hang.
  for (int frame = 0; frame < 2000 && !reply->done; ++frame) {
    engine.Frame();
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(reply->done);
  EXPECT_EQ(reply->status, 500);
}

TEST(RemoteSettingsFetchTest, TheEngineRefusesToStartOnSettingsItCannotUse) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> overrides;
    std::string settingsFile;  // relative to the test folder; "" for none
    const char* mentions;
  };
  const Case cases[] = {
      {"a time-out that is not a number", {{"web.timeout", "ten"}}, "", "web.timeout"},
      {"a CA file that is not there", {{"web.caFile", "/no/such/ca.pem"}}, "", "/no/such/ca.pem"},
      {"a settings file that is not there", {}, "missing.json", "missing.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    EngineOptions options = TestEngineOptions(folder);
    options.settingOverrides = c.overrides;
    // The named file is never created in the fresh folder, so the path is valid but leads nowhere.
    if (!c.settingsFile.empty()) options.settingsFile = folder / c.settingsFile;
    try {
      Engine engine(options);
      // Reached only when the constructor returns normally. An exception of a type other than
      // SettingsError is not caught here and fails the test too.
      ADD_FAILURE() << "started";
    } catch (const SettingsError& error) {
      // The message has to name the setting or file at fault, so that whoever starts the program
      // can tell what to correct.
      EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace rotunda
