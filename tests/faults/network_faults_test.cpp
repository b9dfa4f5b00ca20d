// Every network fault against every channel of the game, as the game uses it: the web requests
// themselves, the remote settings at start-up, and the time service and the analytics upload
// while real frames run. A fault ends as a network error or an answer as it should, no frame or
// Pump waits on it, and each failed request says so in one log line that names its channel.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/curl_web_requests.h"
#include "engine/engine.h"
#include "engine/json_remote_settings.h"
#include "engine/layered_settings.h"
#include "game/analytics/quillon_analytics.h"
#include "game/rewards/time_manager.h"
#include "platform/remote_settings.h"
#include "platform/web_requests.h"
#include "runtime/scene.h"
#include "scene/game.h"
#include "support/fault_server.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Fault;
using test::FaultServer;
using Clock = std::chrono::steady_clock;

constexpr double kTimeOutSeconds = 1.0;  // web.timeout in every case: short, so the file is quick
// A Pump's work takes well under a millisecond, a few with long replies pouring in; one that
// waited on a socket would take the time-out, which the wall-clock bound catches (it leaves room
// for a loaded machine's waits for a core).
constexpr auto kLongestPump = 50ms;
constexpr auto kLongestPumpWall = 500ms;

// The work a Pump does, as this thread's CPU time: on a loaded machine the wall clock also counts
// the time the thread waited for a core, which says nothing about the Pump.
Clock::duration ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                     std::chrono::nanoseconds(now.tv_nsec));
}
constexpr auto kLongestFrame = 250ms;  // a whole game frame, sanitizers included
constexpr auto kGiveUpAfter = 10s;     // real time, for a run of frames that never settles

// The faults and channels tried in this process, for the closing figure line. ctest runs each
// test in a process of its own, which prints its share; the whole file in one run prints all.
std::set<Fault>& FaultsTried() {
  static std::set<Fault> faults;
  return faults;
}
std::set<std::string>& ChannelsTried() {
  static std::set<std::string> channels;
  return channels;
}
void Tried(Fault fault, const std::string& channel) {
  FaultsTried().insert(fault);
  ChannelsTried().insert(channel);
}

class FaultFigures : public testing::Environment {
 public:
  void TearDown() override {
    if (FaultsTried().empty()) return;
    std::printf("fault figures: %zu faults x %zu channels tried\n", FaultsTried().size(),
                ChannelsTried().size());
  }
};
[[maybe_unused]] testing::Environment* const kFigures =
    testing::AddGlobalTestEnvironment(new FaultFigures);

std::unique_ptr<LayeredSettings> SettingsWith(
    std::vector<std::pair<std::string, std::string>> overrides, Log& log) {
  SettingsSources sources;
  sources.overrides = std::move(overrides);
  return LayeredSettings::Load(std::move(sources), log);
}

std::vector<std::string> ProblemLines(const RecordingLog& log) {
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < log.lines.size(); ++i)
    if (log.levels[i] != LogLevel::Info) problems.push_back(log.lines[i]);
  return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- The web requests themselves --------------------------------------------------------------

TEST(NetworkFaultsTest, EachFaultEndsAsANetworkErrorOrAnAnswerAndNoPumpWaitsOnIt) {
  struct Case {
    Fault fault;
    bool networkError;
    int status;                 // of an answer
    std::string_view body;      // of an answer
    const char* errorMentions;  // of a network error
    bool lastsTheTimeOut;       // ends by the time-out rather than before it
  };
  const Case cases[] = {
      {Fault::Refused, true, 0, "", "connect", false},
      {Fault::ResetMidReply, true, 0, "", "reset", false},
      {Fault::NeverAnswers, true, 0, "", "timed out", true},
      {Fault::Dribbles, true, 0, "", "timed out", true},
      {Fault::ServerError, false, 500, FaultServer::kErrorBody, "", false},
      {Fault::Huge, true, 0, "", "larger than 8388608 bytes", false},
      {Fault::InvalidUtf8, false, 200, FaultServer::kInvalidBody, "", false},
  };
  RecordingLog log;
  CurlWebRequests web(WebRequestOptionsFrom(*SettingsWith({{"web.timeout", "1"}}, log)), log);
  ASSERT_DOUBLE_EQ(web.options().timeoutSeconds, kTimeOutSeconds);

  // Every fault at once, by GET and by POST, so the slow ones are in flight while the others end.
  struct InFlight {
    const Case* c;
    const char* method;
    std::shared_ptr<const WebReply> reply;
    double endedAfter = -1.0;  // seconds from the start
  };
  std::vector<std::unique_ptr<FaultServer>> servers;
  std::vector<InFlight> transfers;
  const Clock::time_point start = Clock::now();
  for (const Case& c : cases) {
    servers.push_back(std::make_unique<FaultServer>(c.fault));
    const std::string url = servers.back()->Url("/fault");
    transfers.push_back({&c, "GET", web.Get(url)});
    transfers.push_back({&c, "POST", web.Post(url, R"({"a":1})", {{"Accept", "*/*"}})});
  }
  Clock::duration longestPump{}, longestPumpWall{};
  for (std::size_t ended = 0; ended < transfers.size() && Clock::now() - start < kGiveUpAfter;) {
    const Clock::duration before = ThreadCpuTime();
    const Clock::time_point beforeWall = Clock::now();
    web.Pump();
    longestPump = std::max(longestPump, ThreadCpuTime() - before);
    longestPumpWall = std::max(longestPumpWall, Clock::now() - beforeWall);
    for (InFlight& t : transfers) {
      if (t.endedAfter >= 0.0 || !t.reply->done) continue;
      t.endedAfter = SecondsSince(start);
      ++ended;
    }
    std::this_thread::sleep_for(1ms);
  }

  EXPECT_LT(longestPump, kLongestPump)
      << std::chrono::duration<double, std::milli>(longestPump).count() << " ms of work";
  EXPECT_LT(longestPumpWall, kLongestPumpWall)
      << std::chrono::duration<double, std::milli>(longestPumpWall).count() << " ms";
  EXPECT_EQ(web.inFlight(), 0u);
  for (const InFlight& t : transfers) {
    const Case& c = *t.c;
    SCOPED_TRACE(std::string(test::NameOf(c.fault)) + " by " + t.method);
    Tried(c.fault, "web requests");
    ASSERT_TRUE(t.reply->done) << "never ended";
    EXPECT_EQ(t.reply->networkError, c.networkError) << t.reply->error;
    EXPECT_EQ(t.reply->status, c.status);
    EXPECT_EQ(t.reply->body, c.body);
    if (c.networkError) {
      EXPECT_NE(t.reply->error.find(c.errorMentions), std::string::npos) << t.reply->error;
    } else {
      EXPECT_EQ(t.reply->error, "");
    }
    // The time-out ends the slow ones, and nothing else waits for it.
    if (c.lastsTheTimeOut) {
      EXPECT_GE(t.endedAfter, kTimeOutSeconds * 0.9);
      EXPECT_LT(t.endedAfter, kTimeOutSeconds + 1.0);
    } else {
      EXPECT_LT(t.endedAfter, kTimeOutSeconds * 0.9);
    }
  }
  for (const auto& server : servers) {
    SCOPED_TRACE(test::NameOf(server->fault()));
    EXPECT_EQ(server->requests(), server->fault() == Fault::Refused ? 0 : 2);
    if (server->fault() == Fault::Huge) {
      // Two replies together stopped well short of one whole.
      EXPECT_LT(server->bodyBytesSent(), FaultServer::kHugeBytes);
    }
  }
}

TEST(NetworkFaultsTest, SeveralFastLongRepliesAtOnceNeverHoldUpAPump) {
  // On loopback a long reply comes in far faster than it is taken in: the work a Pump does for
  // it must stay bounded however many such replies are in flight.
  RecordingLog log;
  CurlWebRequests web(WebRequestOptionsFrom(*SettingsWith({{"web.timeout", "4"}}, log)), log);
  FaultServer server(Fault::Huge);
  std::vector<std::shared_ptr<const WebReply>> replies;
  for (int i = 0; i < 10; ++i) replies.push_back(web.Get(server.Url("/huge")));
  Clock::duration longestPump{}, longestPumpWall{};
  const Clock::time_point start = Clock::now();
  while (web.inFlight() > 0 && Clock::now() - start < kGiveUpAfter) {
    const Clock::duration before = ThreadCpuTime();
    const Clock::time_point beforeWall = Clock::now();
    web.Pump();
    longestPump = std::max(longestPump, ThreadCpuTime() - before);
    longestPumpWall = std::max(longestPumpWall, Clock::now() - beforeWall);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_LT(longestPump, kLongestPump)
      << std::chrono::duration<double, std::milli>(longestPump).count() << " ms of work";
  EXPECT_LT(longestPumpWall, kLongestPumpWall)
      << std::chrono::duration<double, std::milli>(longestPumpWall).count() << " ms";
  // The cap ends them all well before the time-out, which would end them with words of its own:
  // the words below decide it, and the time only says the loop did not run on to the give-up.
  EXPECT_LT(SecondsSince(start), web.options().timeoutSeconds);
  for (const auto& reply : replies) {
    ASSERT_TRUE(reply->done);
    EXPECT_NE(reply->error.find("larger than"), std::string::npos) << reply->error;
  }
}

// ---- The remote settings at start-up ----------------------------------------------------------

void WriteText(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(NetworkFaultsTest, TheRemoteSettingsFallBackToTheCacheWithOneLineSayingWhatHappened) {
  struct Case {
    Fault fault;
    const char* mentions;  // in the one problem line, besides the channel
  };
  const Case cases[] = {
      {Fault::Refused, "failed"},
      {Fault::ResetMidReply, "failed"},
      {Fault::NeverAnswers, "timed out"},
      {Fault::Dribbles, "timed out"},
      {Fault::ServerError, "HTTP status 500"},
      {Fault::Huge, "larger than"},
      {Fault::InvalidUtf8, "the reply of remoteSettings.url"},
  };
  const std::string cached = R"({"source": "cached"})";
  for (const Case& c : cases) {
    SCOPED_TRACE(test::NameOf(c.fault));
    Tried(c.fault, "remote settings");
    FaultServer server(c.fault);
    TempFolder folder;
    const fs::path cacheFile = folder / "remote-settings.json";
    const fs::path bundledFile = folder / "bundled.json";
    WriteText(cacheFile, cached);
    WriteText(bundledFile, R"({"source": "bundled"})");
    RecordingLog log;
    const auto settings = SettingsWith(
        {{"web.timeout", "1"}, {"remoteSettings.url", server.Url("/remote-settings.json")}}, log);
    CurlWebRequests web(WebRequestOptionsFrom(*settings), log);
    log.lines.clear();
    log.levels.clear();

    const Clock::time_point start = Clock::now();
    const auto remote = StartRemoteSettings(*settings, web, cacheFile, bundledFile,
                                            kRemoteSettingsWaitSeconds, log);

    EXPECT_LT(SecondsSince(start), kRemoteSettingsWaitSeconds + 1.0) << "held up the start";
    EXPECT_EQ(remote->GetString("source"), "cached");
    EXPECT_EQ(ReadText(cacheFile), cached) << "a bad reply must not replace the cache";
    const std::vector<std::string> problems = ProblemLines(log);
    ASSERT_EQ(problems.size(), 1u) << Joined(problems);
    EXPECT_NE(problems[0].find("remote settings"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(c.mentions), std::string::npos) << problems[0];
    EXPECT_TRUE(log.Contains("remote settings: using")) << Joined(log.lines);
  }
}

// Each new TLS connection once parsed every trusted certificate inside the Pump that moved it
// on: the system's bundle cost tens of milliseconds a connection. A CA file forty times that
// bundle makes any such parse far longer than a Pump may take; read once off the frame, it holds
// up no Pump however many connections start. Names are looked up on the resolver's threads.
TEST(NetworkFaultsTest, NoPumpWaitsOnTheCertificatesOrANameLookUp) {
  EXPECT_NE(curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_ASYNCHDNS, 0)
      << "libcurl looks names up on the calling thread";
  const char* bundle = curl_version_info(CURLVERSION_NOW)->cainfo;
  const std::string certificates = bundle ? ReadText(bundle) : "";
  if (certificates.find("BEGIN CERTIFICATE") == std::string::npos)
    GTEST_SKIP() << "no system certificate bundle to copy";
  TempFolder folder;
  const fs::path caFile = folder / "many-authorities.pem";
  {
    std::ofstream out(caFile);
    for (int copy = 0; copy < 40; ++copy) out << certificates;
  }
  FaultServer server(Fault::NeverAnswers);  // takes the handshake's first bytes, then waits
  std::string https = server.Url("/time.php");
  https.replace(0, 4, "https");
  RecordingLog log;
  const auto settings = SettingsWith({{"web.timeout", "1"}, {"web.caFile", caFile.string()}}, log);
  CurlWebRequests web(WebRequestOptionsFrom(*settings), log);
  std::vector<std::shared_ptr<const WebReply>> replies;
  Clock::duration longest{};
  const Clock::time_point start = Clock::now();
  for (int frame = 0; Clock::now() - start < kGiveUpAfter; ++frame) {
    // A new connection every few frames, as the game's channels start theirs.
    if (frame % 50 == 0 && replies.size() < 6) replies.push_back(web.Get(https));
    const Clock::time_point before = Clock::now();
    web.Pump();
    longest = std::max(longest, Clock::now() - before);
    if (replies.size() == 6 && web.inFlight() == 0) break;
    std::this_thread::sleep_for(1ms);
  }
  // Parsing that file took 1.8 s on the Pump's thread; a bound far below it and far above a busy
  // machine's pauses keeps the test about the parse.
  constexpr auto kLongestWithManyAuthorities = 500ms;
  EXPECT_LT(longest, kLongestWithManyAuthorities)
      << std::chrono::duration<double, std::milli>(longest).count() << " ms";
  for (const auto& reply : replies) {
    EXPECT_TRUE(reply->done);
    EXPECT_TRUE(reply->networkError) << "a server that never finishes the handshake";
  }
}

// ---- The time service and the analytics upload in the running game ----------------------------

// Passes every request on to the engine's web requests and keeps what was asked and its reply.
class CountingWebRequests : public WebRequests {
 public:
  struct Sent {
    std::string url;
    std::shared_ptr<const WebReply> reply;
  };

  std::shared_ptr<const WebReply> Get(const std::string& url) override {
    return Keep(url, inner->Get(url));
  }
  std::shared_ptr<const WebReply> Post(const std::string& url, const std::string& body,
                                       const std::vector<WebHeader>& headers) override {
    return Keep(url, inner->Post(url, body, headers));
  }
  bool AllDone() const {
    return std::all_of(sent.begin(), sent.end(), [](const Sent& s) { return s.reply->done; });
  }

  WebRequests* inner = nullptr;  // not owned; the engine's
  std::vector<Sent> sent;

 private:
  std::shared_ptr<const WebReply> Keep(const std::string& url,
                                       std::shared_ptr<const WebReply> reply) {
    sent.push_back({url, reply});
    return reply;
  }
};

// The whole game on an engine whose time service and analytics endpoint are `server`; the scene
// logs into `log` and asks through `web`, so each request and each line can be counted.
struct FaultyGame {
  static constexpr const char* kTimePath = "/time.php";
  static constexpr const char* kAnalyticsPath = "/default/QuillonAnalytics";

  explicit FaultyGame(const FaultServer& server) {
    EngineOptions options;
    options.dataDir = folder / "data";
    options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
    options.builtFiles = fs::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
    options.quiet = true;
    options.environment = [](const std::string&) { return std::optional<std::string>(); };
    // Made-up keys start the ad and attribution stand-ins, whose missing keys would be logged.
    options.settingOverrides = {{"web.timeout", "1"},
                                {"time.url", server.Url(kTimePath)},
                                {"analytics.url", server.Url(kAnalyticsPath)},
                                {"ads.appKey", "0f0f0f0f"},
                                {"attribution.developerKey", "MadeUpForTheFaultTests"}};
    engine = std::make_unique<Engine>(options);
    game = std::make_unique<Game>(*engine);
    web.inner = &engine->webRequests();
    Services services = engine->scene().services();
    services.log = &log;
    services.webRequests = &web;
    engine->scene().SetServices(services);
  }

  std::vector<CountingWebRequests::Sent> SentTo(std::string_view path) const {
    std::vector<CountingWebRequests::Sent> to;
    for (const auto& s : web.sent)
      if (s.url.ends_with(path)) to.push_back(s);
    return to;
  }

  // Members in this order, so the scene goes before the log and the requests it points at.
  TempFolder folder;
  RecordingLog log;
  CountingWebRequests web;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Game> game;
};

TEST(NetworkFaultsTest, TheGameRunsOnThroughEveryFaultAndLogsEachFailedRequestOnce) {
  // How each channel takes a fault: the time service fails on anything but a good date and time;
  // the analytics upload counts any HTTP reply, an error page too, as answered.
  struct Channel {
    const char* name;
    const char* path;
    const char* named;  // what its problem lines must say
    bool (*failed)(const WebReply&);
  };
  const Channel channels[] = {
      {"time service", FaultyGame::kTimePath, "time service",
       [](const WebReply&) { return true; }},  // no fault gives a good date and time
      // The upload's line is the record channel's own text: "Network error: " and the cause.
      {"analytics upload", FaultyGame::kAnalyticsPath,
       "Network error: ", [](const WebReply& r) { return r.networkError; }},
  };
  for (const Fault fault : test::kAllFaults) {
    SCOPED_TRACE(test::NameOf(fault));
    FaultServer server(fault);
    FaultyGame g(server);
    g.engine->scene().Load();

    // Frames as the headless loop runs them, a little apart so the time-out can play out.
    int frames = 0;
    int framesWhileWaiting = 0;
    Clock::duration longestFrame{};
    const Clock::time_point start = Clock::now();
    for (; frames < 60 || !g.web.AllDone(); ++frames) {
      if (Clock::now() - start > kGiveUpAfter) break;
      if (!g.web.AllDone()) ++framesWhileWaiting;
      const Clock::time_point before = Clock::now();
      g.engine->Frame();
      longestFrame = std::max(longestFrame, Clock::now() - before);
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(g.web.AllDone()) << "a request never ended";
    EXPECT_LT(longestFrame, kLongestFrame)
        << std::chrono::duration<double, std::milli>(longestFrame).count() << " ms";
    if (fault == Fault::NeverAnswers || fault == Fault::Dribbles) {
      // Frames went on through the second the requests waited on the time-out.
      EXPECT_GT(framesWhileWaiting, 20) << framesWhileWaiting;
    }

    std::vector<std::string> unexplained = ProblemLines(g.log);
    for (const Channel& channel : channels) {
      SCOPED_TRACE(channel.name);
      Tried(fault, channel.name);
      const auto sent = g.SentTo(channel.path);
      ASSERT_FALSE(sent.empty()) << "the game asked nothing of it";
      const auto failed = std::count_if(sent.begin(), sent.end(),
                                        [&](const auto& s) { return channel.failed(*s.reply); });
      const auto named = std::erase_if(unexplained, [&](const std::string& line) {
        return line.find(channel.named) != std::string::npos;
      });
      EXPECT_EQ(static_cast<long>(named), failed)
          << "lines that name it for " << failed << " failed of " << sent.size() << " requests";
    }
    EXPECT_TRUE(unexplained.empty())
        << "problem lines that name no channel:" << Joined(unexplained);

    ASSERT_NE(TimeManager::sharedInstance, nullptr);
    ASSERT_NE(QuillonAnalytics::instance, nullptr);
    const TimeManager& time = *TimeManager::sharedInstance;
    EXPECT_FALSE(time.lastFetchSucceeded);
    EXPECT_EQ(time.getCurrentDateNow(), 0) << "no date may come of a fault";
    const QuillonAnalytics& analytics = *QuillonAnalytics::instance;
    EXPECT_EQ(analytics.eventsAnswered + analytics.eventsFailed, analytics.eventsSent);
  }
}

}  // namespace
}  // namespace rotunda
