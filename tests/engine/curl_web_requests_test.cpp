// Web requests against a loopback server run by the test: answers, error statuses, network
// failures, time-outs that never hold up a Pump, out-of-order replies, the reply size cap, TLS
// verification, and the options read from the settings.
#include "engine/curl_web_requests.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/layered_settings.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

// Declared here because POSIX leaves it to the program; posix_spawnp passes it on so that openssl
// runs with the test's environment.
extern char** environ;

namespace rotunda {
namespace {

using namespace std::chrono_literals;

// Holds a handler back until the test lets it answer.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // The gate stays open once opened, so a handler that arrives late passes straight through. The
  // predicate covers that case and spurious wake-ups, and the 30 second limit keeps a failed test
  // from blocking a server thread for good.
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, 30s, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// What the server saw of a POST.
struct Received {
  std::string body;
  std::string contentType;
  std::vector<std::string> orderHeaders;  // every X-Order value, in the order sent
};

// An HTTP server on a free loopback port, answering on its own threads.
class TestServer {
 public:
  TestServer() {
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    server_.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("server fault", "text/plain");
    });
    server_.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      // Only the thread serving this request blocks here; the server's other threads go on
      // answering.
      hold.Wait();
      res.set_content("late", "text/plain");
    });
    server_.Get("/bytes", [](const httplib::Request& req, httplib::Response& res) {
      // Setting the content whole makes the server declare its length, so a client can know the
      // size before the body arrives.
      res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
    });
    server_.Get("/chunked", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t n = std::stoul(req.get_param_value("n"));
      // The provider runs after this handler has returned, so it captures n by value. With no
      // length declared, the client learns the size only as the pieces come in: n = 5000 arrives
      // as two writes of 2500.
      res.set_chunked_content_provider("text/plain", [n](std::size_t, httplib::DataSink& sink) {
        const std::string half(n / 2, 'x');
        sink.write(half.data(), half.size());
        sink.write(half.data(), n - half.size());
        sink.done();
        return true;
      });
    });
    server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on a server thread while the test reads through received(), so both take
      // the lock.
      std::lock_guard lock(mutex_);
      received_.body = req.body;
      received_.contentType = req.get_header_value("Content-Type");
      const std::size_t count = req.get_header_value_count("X-Order");
      // The same header may be sent several times, so each value is fetched by its index.
      for (std::size_t i = 0; i < count; ++i)
        received_.orderHeaders.push_back(req.get_header_value("X-Order", i));
      res.set_content("stored", "text/plain");
    });
    // Binding before the thread starts means that the port is known as soon as the constructor
    // returns, ready for Url().
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the accept loop runs would be lost, and the join would never end.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~TestServer() {
    // The gate opens first: a handler still waiting in it would otherwise delay the shutdown until
    // its time limit ran out. The thread must be joined before its members are destroyed.
    hold.Open();
    server_.stop();
    thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  // Returns a copy made under the lock, so the test can compare it while the server goes on
  // running.
  Received received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  Gate hold;  // /hold answers once it opens

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  Received received_;
};

// A loopback port nothing listens on (it was free a moment ago).
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port is left at zero, which asks the system to pick a free one; getsockname then reads
  // which one it chose. The socket never listens, so connecting to the port after the close is
  // refused.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// Pumps as a frame loop would until `done` holds; false if that takes longer than is sane.
bool PumpUntil(CurlWebRequests& web, const std::function<bool()>& done) {
  // With a sleep of 2 ms a frame this allows at least 10 seconds, well above the one second
  // time-out tested below. Checking right after the pump notices a reply in the same frame that
  // completed it.
  for (int frame = 0; frame < 5000; ++frame) {
    web.Pump();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

bool PumpUntilDone(CurlWebRequests& web, const std::shared_ptr<const WebReply>& reply) {
  return PumpUntil(web, [&] { return reply->done; });
}

class CurlWebRequestsTest : public testing::Test {
 protected:
  TestServer server_;
  RecordingLog log_;
  // Declared last because it is built from log_; it is also destroyed first, while the log and the
  // server still exist.
  CurlWebRequests web_{WebRequestOptions{}, log_};
};

TEST_F(CurlWebRequestsTest, AGetIsAnsweredInsideAPumpOnly) {
  const auto reply = web_.Get(server_.Url("/hello"));
  // This is ample time for a loopback answer, so a reply that is still not done shows that no
  // background thread completes it.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(reply->done) << "nothing moves between frames";
  ASSERT_TRUE(PumpUntilDone(web_, reply));
  EXPECT_FALSE(reply->networkError);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "hello");
  EXPECT_EQ(reply->error, "");
  EXPECT_EQ(web_.inFlight(), 0u);
}

TEST_F(CurlWebRequestsTest, APostSendsItsBodyWholeAndItsHeadersInOrder) {
  // Adding the NUL as a character keeps it in the string, where a plain literal would be cut off
  // at it. The body therefore arrives whole only if its size is used and not a search for the
  // terminator.
  const std::string body = std::string("{\"name\":\"Zoë\"}") + '\0' + "after the NUL";
  const auto reply = web_.Post(
      server_.Url("/echo"), body,
      {{"Content-Type", "application/json"}, {"X-Order", "first"}, {"X-Order", "second"}});
  ASSERT_TRUE(PumpUntilDone(web_, reply));
  EXPECT_FALSE(reply->networkError) << reply->error;
  EXPECT_EQ(reply->body, "stored");
  const Received received = server_.received();
  EXPECT_EQ(received.body, body);
  EXPECT_EQ(received.contentType, "application/json");
  EXPECT_EQ(received.orderHeaders, (std::vector<std::string>{"first", "second"}));
}

TEST_F(CurlWebRequestsTest, AnErrorStatusIsAnAnswerWithItsBody) {
  const auto reply = web_.Get(server_.Url("/fail"));
  ASSERT_TRUE(PumpUntilDone(web_, reply));
  // A 500 is still an answer from the server: networkError is kept for transfers that got none.
  EXPECT_FALSE(reply->networkError);
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(reply->body, "server fault");
}

TEST_F(CurlWebRequestsTest, TransfersThatCannotBeAnsweredEndAsNetworkErrors) {
  struct Case {
    const char* name;
    std::string url;
  };
  // The cases fail at different stages: while connecting, in the TLS handshake, while reading the
  // URL, and on the scheme, where a local file must not be readable through a web request.
  const Case cases[] = {
      {"a refused connection", "http://127.0.0.1:" + std::to_string(FreePort()) + "/"},
      {"https to a plain HTTP server",
       "https://127.0.0.1:" + std::to_string(server_.port()) + "/hello"},
      {"not a URL", "not a url at all"},
      {"a scheme other than http and https", "file:///etc/hostname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = web_.Get(c.url);
    ASSERT_TRUE(PumpUntilDone(web_, reply));
    EXPECT_TRUE(reply->networkError);
    EXPECT_NE(reply->error, "");
    // A failed transfer leaves no partial answer behind: the status is 0 and the body is empty, so
    // callers can rely on networkError and error alone.
    EXPECT_EQ(reply->status, 0);
    EXPECT_EQ(reply->body, "");
  }
}

TEST(CurlWebRequestsTimeOutTest, AServerThatNeverAnswersTimesOutAndNoPumpWaitsForIt) {
  TestServer server;
  RecordingLog log;
  WebRequestOptions options;
  // Far shorter than the 30 seconds for which the gate can hold the handler, so the client is the
  // one to give up.
  options.timeoutSeconds = 1.0;
  CurlWebRequests web(options, log);
  const auto reply = web.Get(server.Url("/hold"));
  // Each of these would end the transfer if a Pump waited out the second.
  for (int frame = 0; frame < 3; ++frame) {
    web.Pump();
    EXPECT_FALSE(reply->done) << "frame " << frame;
  }
  ASSERT_TRUE(PumpUntilDone(web, reply));
  EXPECT_TRUE(reply->networkError);
  EXPECT_NE(reply->error.find("timed out"), std::string::npos) << reply->error;
}

TEST_F(CurlWebRequestsTest, SeveralInFlightAreAnsweredInTheOrderTheServerAnswers) {
  // The held request is sent first and finishes last, so a client that answered in the order of
  // sending would never complete the other two.
  const auto held = web_.Get(server_.Url("/hold"));
  const auto quick = web_.Get(server_.Url("/hello"));
  const auto posted = web_.Post(server_.Url("/echo"), "{}", {});
  ASSERT_TRUE(PumpUntil(web_, [&] { return quick->done && posted->done; }));
  EXPECT_FALSE(held->done);
  EXPECT_EQ(web_.inFlight(), 1u);
  // The handler can answer only from here on, which makes the order certain rather than a matter
  // of timing.
  server_.hold.Open();
  ASSERT_TRUE(PumpUntilDone(web_, held));
  EXPECT_EQ(held->body, "late");
  EXPECT_EQ(quick->body, "hello");
  EXPECT_EQ(posted->body, "stored");
}

TEST(CurlWebRequestsCapTest, AReplyOverTheSizeCapEndsAsANetworkError) {
  TestServer server;
  RecordingLog log;
  WebRequestOptions options;
  options.maxBodyBytes = 1000;
  CurlWebRequests web(options, log);
  struct Case {
    std::string path;  // /bytes declares its length; /chunked does not
    bool answered;
  };
  // The cap is inclusive: exactly 1000 bytes are answered and 1001 are not. The chunked replies
  // show that the cap also holds when the size is not announced. All cases share one client, so a
  // refused reply must not spoil the next request.
  const Case cases[] = {
      {"/bytes?n=1000", true},
      {"/bytes?n=1001", false},
      {"/chunked?n=1000", true},
      {"/chunked?n=5000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto reply = web.Get(server.Url(c.path));
    ASSERT_TRUE(PumpUntilDone(web, reply));
    EXPECT_EQ(reply->networkError, !c.answered) << reply->error;
    // An oversized reply ends with an empty body, not with its first 1000 bytes.
    EXPECT_EQ(reply->body.size(), c.answered ? 1000u : 0u);
    if (!c.answered) {
      EXPECT_NE(reply->error.find("larger than 1000 bytes"), std::string::npos) << reply->error;
    }
  }
}

TEST(CurlWebRequestsEndTest, DestroyingAbandonsTransfersStillInFlight) {
  TestServer server;
  RecordingLog log;
  // Held by pointer so that the test can destroy it while the transfers are still running.
  auto web = std::make_unique<CurlWebRequests>(WebRequestOptions{}, log);
  const auto held = web->Get(server.Url("/hold"));
  // The three requests are left at different points: one waits for the server, one has a large
  // body to send, and one is added just before the only pump.
  const auto posted = web->Post(server.Url("/echo"), std::string(100000, 'b'), {});
  const auto neverPumped = web->Get(server.Url("/hello"));
  web->Pump();
  web.reset();
  // The test's shared pointer keeps the reply alive after its client is gone. Abandoning a
  // transfer does not mark it done, so code that polls such a reply would wait forever.
  EXPECT_FALSE(held->done);
  EXPECT_EQ(held->body, "");
}

// A session with no service URLs makes no request, and must not pay for libcurl's start-up.
TEST(CurlWebRequestsLibraryTest, LibcurlIsLoadedByTheFirstRequestOnly) {
  TestServer server;
  RecordingLog log;
  CurlWebRequests web(WebRequestOptions{}, log);
  // Pumping with nothing in flight must neither load the library nor write to the log.
  for (int frame = 0; frame < 3; ++frame) web.Pump();
  EXPECT_FALSE(web.libraryLoaded());
  EXPECT_TRUE(log.lines.empty());
  const auto reply = web.Get(server.Url("/hello"));
  // Loading happens within Get itself, before any further pump.
  EXPECT_TRUE(web.libraryLoaded());
  ASSERT_TRUE(PumpUntilDone(web, reply));
  EXPECT_EQ(reply->body, "hello");
  EXPECT_TRUE(log.Contains("web requests: libcurl ")) << log.lines.size();
}

TEST(CurlWebRequestsLibraryTest, WithoutLibcurlEveryRequestFailsNamingItAndTheLogSaysSoOnce) {
  RecordingLog log;
  WebRequestOptions options;
  // A name that the loader cannot find stands for a machine without libcurl. The setting is used
  // as given and appears in the error text.
  options.library = "libno-such-curl.so.9";
  CurlWebRequests web(options, log);
  // All three ways of making a request are covered, the blocking one included. With no library to
  // carry them, the addresses are never contacted.
  const std::vector<std::shared_ptr<const WebReply>> replies{
      web.Get("https://example.com/a"), web.Post("http://127.0.0.1:1/b", "body", {}),
      web.GetAndWait("https://example.com/c", 1.0)};
  // Waiting for an empty queue covers all the replies at once, whether they failed inside the call
  // or in a pump.
  ASSERT_TRUE(PumpUntil(web, [&] { return web.inFlight() == 0; }));
  for (const auto& reply : replies) {
    EXPECT_TRUE(reply->done);
    EXPECT_TRUE(reply->networkError);
    EXPECT_NE(reply->error.find("cannot load libno-such-curl.so.9: "), std::string::npos)
        << reply->error;
  }
  EXPECT_FALSE(web.libraryLoaded());
  // Three requests failed but one line was logged, so a game that keeps asking does not fill its
  // log.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.levels[0], LogLevel::Warning);
  EXPECT_NE(log.lines[0].find("libno-such-curl.so.9"), std::string::npos) << log.lines[0];
}

TEST(CurlWebRequestsOptionsTest, TheTimeOutAndTheCaFileComeFromTheSettings) {
  TempFolder folder;
  const std::string caFile = (folder / "ca.pem").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // settings are read.
  std::ofstream(caFile) << "not checked until a request uses it\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> overrides;
    double timeout;             // when accepted
    bool caFile;                // when accepted
    const char* errorMentions;  // "" when accepted
  };
  const Case cases[] = {
      {"the defaults", {}, 10.0, false, ""},
      {"a time-out of half a second", {{"web.timeout", "0.5"}}, 0.5, false, ""},
      {"a CA file", {{"web.caFile", caFile}}, 10.0, true, ""},
      {"no time-out", {{"web.timeout", "0"}}, 0, false, "positive number of seconds"},
      {"a negative time-out", {{"web.timeout", "-3"}}, 0, false, "is -3"},
      {"a missing CA file", {{"web.caFile", caFile + ".gone"}}, 0, false, "ca.pem.gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    SettingsSources sources;
    sources.overrides = c.overrides;
    // Loading stands outside the try block: the bad values must get through it, and be refused
    // only when the web options are made from them.
    const auto settings = LayeredSettings::Load(sources, log);
    // A text to look for marks a case that must be refused; the accepted values in that row are
    // then not looked at.
    if (*c.errorMentions != '\0') {
      try {
        WebRequestOptionsFrom(*settings);
        // Reached only if the call above did not throw.
        ADD_FAILURE() << "accepted";
      } catch (const SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find(c.errorMentions), std::string::npos)
            << error.what();
      }
      continue;
    }
    const WebRequestOptions options = WebRequestOptionsFrom(*settings);
    EXPECT_DOUBLE_EQ(options.timeoutSeconds, c.timeout);
    // The limit for connecting may not exceed the limit for the whole transfer. This matters in
    // the half-second case, where it has to be 0.5 or less.
    EXPECT_LE(options.connectTimeoutSeconds, c.timeout);
    EXPECT_EQ(options.caFile, c.caFile ? caFile : "");
  }
}

// `openssl s_server` answering HTTPS with a certificate made for the test.
class TlsServer {
 public:
  // Makes a self-signed certificate for `subjectAltName` in `folder`; false if openssl is missing.
  bool Start(const TempFolder& folder, const std::string& subjectAltName) {
    // Kept in a member because the test later passes this same file as the trusted CA: a
    // self-signed certificate is its own issuer.
    cert_ = (folder / "cert.pem").string();
    const std::string key = (folder / "key.pem").string();
    // The key is written without a passphrase, so the server can start without asking for one. The
    // subjectAltName is the host that the client compares with the address it called.
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=rotunda-test -addext subjectAltName=" +
        subjectAltName + " -keyout " + key + " -out " + cert_ + " >/dev/null 2>&1";
    // On failure pid_ is still -1, so the destructor has no process to stop.
    if (std::system(make.c_str()) != 0) return false;
    port_ = FreePort();
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    // With -www the server answers requests with a status page, which gives the client a complete
    // HTTP reply of status 200.
    std::vector<std::string> args = {"openssl", "s_server", "-quiet", "-www", "-accept",
                                     accept,    "-cert",    cert_,    "-key", key};
    std::vector<char*> argv;
    // The pointers lead into args, which must not change again before the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets none of the test's own input and output streams, so its messages do not mix
    // with the test report.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    // The spawn returns as soon as the process exists, which is before it accepts connections; a
    // request sent now could be refused.
    return WaitUntilListening();
  }
  ~TlsServer() {
    // Without a started process there is nothing to stop, and kill with a negative number would
    // signal a whole group of processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Collects the ended child, so that no zombie is left and the server is gone before its folder
    // is removed.
    waitpid(pid_, nullptr, 0);
  }

  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::string& cert() const { return cert_; }

 private:
  bool WaitUntilListening() const {
    // At least 5 seconds in all. Each attempt takes a new socket, since one whose connect has
    // failed cannot be relied on for another try.
    for (int attempt = 0; attempt < 500; ++attempt) {
      const int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
      close(s);
      if (up) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string cert_;
};

TEST(CurlWebRequestsTlsTest, OnlyATrustedCertificateForTheHostIsAccepted) {
  // A machine without the command skips the test; once the command is known to exist, a server
  // that fails to start is a failure.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
  struct Case {
    const char* name;
    const char* subjectAltName;
    bool trusted;               // given as web.caFile
    const char* errorMentions;  // "" when the request is answered
  };
  // The first two cases differ only in trust, and the last two only in the host name. The third
  // therefore shows that the name is checked even when the certificate is trusted, and its error
  // has to name the host that was called.
  const Case cases[] = {
      {"self-signed and not trusted", "IP:127.0.0.1", false, "certificate"},
      {"trusted through the CA file", "IP:127.0.0.1", true, ""},
      {"trusted, but for another host", "DNS:other.example", true, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the server, so the server is stopped before the folder with its key and
    // certificate goes away.
    TempFolder folder;
    TlsServer server;
    ASSERT_TRUE(server.Start(folder, c.subjectAltName)) << "openssl s_server did not start";
    RecordingLog log;
    WebRequestOptions options;
    // Without this the options keep their default, and the self-signed certificate has nobody to
    // vouch for it.
    if (c.trusted) options.caFile = server.cert();
    CurlWebRequests web(options, log);
    const auto reply = web.Get(server.Url());
    ASSERT_TRUE(PumpUntilDone(web, reply));
    EXPECT_EQ(reply->networkError, *c.errorMentions != '\0') << reply->error;
    // When the request is answered the text to find is empty; an empty string is found at position
    // 0, so the check passes in that case too.
    EXPECT_NE(reply->error.find(c.errorMentions), std::string::npos) << reply->error;
    if (!reply->networkError) {
      EXPECT_EQ(reply->status, 200);
    }
  }
}

}  // namespace
}  // namespace rotunda
