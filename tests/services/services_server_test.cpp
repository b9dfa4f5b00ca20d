// rotunda-services in-process: what the analytics endpoint accepts and keeps, the size limit, the
// time text, the pages, loopback by default, and HTTPS with a certificate from our local CA.
#include "services_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace rotunda::services {
namespace {

constexpr const char* kRecordPath = "/default/QuillonAnalytics";

// A record as the game writes it; `change` alters it before it is written.
std::string Record(const std::function<void(nlohmann::ordered_json&)>& change = {}) {
  nlohmann::ordered_json record = {
      {"GameName", "Rotunda"},
      {"DeviceID", "English-Linux-PC-Debian 12-65A1B2C3-1E8480-2FAF080-0123abcd"},
      {"EventType", 5},
      {"EventNameString", "GameOver"},
      {"GameVersion", "0.1.0.fedcba987654"},
      {"BatteryLevel", "-1"},
      {"Country", "United Kingdom"},
      {"eventParams",
       {{{"Key", "Room Number"}, {"Value", "7"}}, {{"Key", "Bosses Passed"}, {"Value", "1"}}}}};
  if (change) change(record);
  return record.dump();
}

// A server on a free loopback port with its store in a fresh folder.
struct Services {
  TempFolder folder;
  ServicesServer server;
  httplib::Client client;

  explicit Services(ServicesOptions options = {})
      : server(WithStore(folder, std::move(options))), client(Started(server)) {}

  static ServicesOptions WithStore(const TempFolder& folder, ServicesOptions options) {
    if (options.dbFile.empty()) options.dbFile = folder / "services.sqlite";
    return options;
  }
  static std::string Started(ServicesServer& server) {
    server.Start();
    return server.httpUrl();
  }
  std::string Events() {
    const auto res = client.Get("/events");
    return res ? res->body : "no answer: " + httplib::to_string(res.error());
  }
};

TEST(AnalyticsEndpoint, StoresRecordsOfTheRightShapeAndRefusesOthersSayingWhy) {
  using Change = std::function<void(nlohmann::ordered_json&)>;
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* says;  // part of the refusal's text
  };
  const auto record = [](Change change) { return Record(std::move(change)); };
  const Case cases[] = {
      {"a good record", Record(), 200, "stored"},
      {"no parameters", record([](auto& r) { r["eventParams"] = nlohmann::json::array(); }), 200,
       "stored"},
      {"an empty body", "", 400, "empty"},
      {"cut-off JSON", Record().substr(0, 40), 400, "not JSON"},
      {"text after the object", Record() + "}", 400, "not JSON"},
      {"an array", "[" + Record() + "]", 400, "must be a JSON object, got an array"},
      {"no Country", record([](auto& r) { r.erase("Country"); }), 400,
       "missing member \"Country\""},
      {"GameName a number", record([](auto& r) { r["GameName"] = 3; }), 400,
       "\"GameName\" must be a string, got 3"},
      {"BatteryLevel null", record([](auto& r) { r["BatteryLevel"] = nullptr; }), 400,
       "\"BatteryLevel\" must be a string, got a null"},
      {"EventType as text", record([](auto& r) { r["EventType"] = "5"; }), 400,
       "\"EventType\" must be a whole number"},
      {"EventType a fraction", record([](auto& r) { r["EventType"] = 5.5; }), 400,
       "\"EventType\" must be a whole number (the event kind), got 5.5"},
      {"eventParams an object", record([](auto& r) {
         r["eventParams"] = {{"Key", "a"}};
       }),
       400, "\"eventParams\" must be an array, got an object"},
      {"a parameter that is text", record([](auto& r) { r["eventParams"][1] = "Room 7"; }), 400,
       "eventParams[1] must be an object"},
      {"a parameter without Key", record([](auto& r) { r["eventParams"][0].erase("Key"); }), 400,
       "eventParams[0] has no member \"Key\""},
      {"a number as Value", record([](auto& r) { r["eventParams"][1]["Value"] = 1; }), 400,
       "eventParams[1].Value must be a string"},
      {"a parameter with more", record([](auto& r) { r["eventParams"][0]["Unit"] = "m"; }), 400,
       "eventParams[0] has an unexpected member \"Unit\""},
      {"a ninth member", record([](auto& r) { r["Extra"] = "x"; }), 400,
       "unexpected member \"Extra\""},
  };
  Services services;
  std::string stored;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto res = services.client.Post(kRecordPath, c.body, "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status);
    EXPECT_NE(res->body.find(c.says), std::string::npos) << res->body;
    if (c.status == 200) stored += (stored.empty() ? "" : ",") + c.body;
  }
  EXPECT_EQ(services.Events(), "[" + stored + "]") << "refused bodies are not kept";
}

TEST(AnalyticsEndpoint, RefusesBodiesPastSixtyFourKilobytesWith413) {
  // A good record padded to an exact size through one parameter's value.
  const auto recordOfSize = [](std::size_t size) {
    const std::size_t base = Record([](auto& r) { r["eventParams"][0]["Value"] = ""; }).size();
    return Record([&](auto& r) { r["eventParams"][0]["Value"] = std::string(size - base, 'x'); });
  };
  struct Case {
    const char* name;
    std::size_t size;
    bool chunked;  // no Content-Length: the server only learns the size while reading
    int status;
    // The server stops reading at the limit and answers; a sender still writing may see the
    // connection close instead of the answer.
    bool mayBeCutOff = false;
  };
  const Case cases[] = {
      {"exactly 64 KB", kMaxRecordBytes, false, 200},
      {"one byte more", kMaxRecordBytes + 1, false, 413},
      {"chunked, exactly 64 KB", kMaxRecordBytes, true, 200},
      {"chunked, one byte more", kMaxRecordBytes + 1, true, 413},
      {"chunked, a megabyte", 1 << 20, true, 413, true},
  };
  Services services;
  std::size_t kept = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = recordOfSize(c.size);
    ASSERT_EQ(body.size(), c.size);
    const auto res = c.chunked ? services.client.Post(
                                     kRecordPath,
                                     [&body](std::size_t offset, httplib::DataSink& sink) {
                                       // 4 KB pieces, so the limit is crossed in the middle of the
                                       // body.
                                       const std::size_t n =
                                           std::min<std::size_t>(4096, body.size() - offset);
                                       if (n > 0) sink.write(body.data() + offset, n);
                                       if (offset + n == body.size()) sink.done();
                                       return true;
                                     },
                                     "application/json")
                               : services.client.Post(kRecordPath, body, "application/json");
    if (!res && c.mayBeCutOff) continue;
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << res->body;
    if (c.status == 413) {
      EXPECT_NE(res->body.find("64 KB"), std::string::npos) << res->body;
    }
    if (c.status == 200) ++kept;
  }
  EXPECT_EQ(nlohmann::json::parse(services.Events()).size(), kept);
}

TEST(AnalyticsEndpoint, GivesBackEveryBodyByteForByteOldestFirstAfterARestart) {
  const std::vector<std::string> bodies = {
      Record(),
      // Spacing, member order and escapes are the sender's: none of it is rewritten.
      " {\n  \"Country\" : \"France\", \"GameName\":\"Rotunda\",\"DeviceID\":\"a\\u002Db\","
      "\"EventType\":1,\"EventNameString\":\"GameOpened\",\"GameVersion\":\"1\","
      "\"BatteryLevel\":\"0.5\",\"eventParams\":[]}\t",
      Record([](auto& r) { r["Country"] = "Côte d’Ivoire"; }),
      Record([](auto& r) { r["eventParams"][0]["Value"] = "'); DROP TABLE events; --"; }),
  };
  TempFolder folder;
  ServicesOptions options;
  options.dbFile = folder / "services.sqlite";
  {
    ServicesServer server(options);
    server.Start();
    httplib::Client client(server.httpUrl());
    for (const std::string& body : bodies) {
      const auto res = client.Post(kRecordPath, body, "application/json");
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200) << res->body;
    }
  }
  ServicesServer server(options);
  server.Start();
  const auto res = httplib::Client(server.httpUrl()).Get("/events");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(res->body, "[" + bodies[0] + "," + bodies[1] + "," + bodies[2] + "," + bodies[3] + "]");
}

TEST(TimeService, AnswersTheLocalDateAndTimeOfDayAsDateSlashTime) {
  struct Case {
    std::tm local;  // only the fields the text shows
    const char* text;
  };
  const auto at = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
  };
  const Case cases[] = {
      {at(2024, 1, 5, 7, 3, 9), "2024-01-05/07:03:09"},
      {at(1999, 12, 31, 23, 59, 59), "1999-12-31/23:59:59"},
      {at(2030, 10, 10, 0, 0, 0), "2030-10-10/00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ServicesOptions options;
    options.localNow = [&c] { return c.local; };
    Services services(options);
    const auto res = services.client.Get("/time.php");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, c.text);
  }

  Services systemClock;
  const auto res = systemClock.client.Get("/time.php");
  ASSERT_TRUE(res);
  EXPECT_TRUE(std::regex_match(res->body, std::regex(R"(\d{4}-\d\d-\d\d/\d\d:\d\d:\d\d)")))
      << res->body;
}

TEST(ServicesPages, ServeTheRemoteSettingsAndThePrivacyPageAndSayWhatIsMissing) {
  TempFolder files;
  const std::string settings = "{\"max_hits_of_door\": 4}\n";
  std::ofstream(files / "remote.json") << settings;
  ServicesOptions withSettings;
  withSettings.remoteSettingsFile = files / "remote.json";
  Services served(withSettings);
  Services bare;

  struct Case {
    const char* name;
    httplib::Client& client;
    const char* path;
    int status;
    std::string has;  // part of the body
  };
  const Case cases[] = {
      {"settings given", served.client, "/remote-settings.json", 200, settings},
      {"no settings given", bare.client, "/remote-settings.json", 404, "--remote-settings FILE"},
      {"privacy policy", bare.client, "/privacy-policy", 200, "<title>Rotunda privacy policy"},
      {"an unknown page", bare.client, "/admin", 404, "no such page: /admin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto res = c.client.Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_NE(res->body.find(c.has), std::string::npos) << res->body;
  }
  EXPECT_EQ(served.client.Get("/remote-settings.json")->body, settings) << "served as it is";
}

TEST(ServicesServer, ListensOnLoopbackOnlyUnlessGivenAHost) {
  // 127.0.0.2 is this machine too, but a socket bound to 127.0.0.1 does not answer it.
  struct Case {
    const char* host;
    bool answersOtherAddresses;
  };
  const Case cases[] = {{nullptr, false}, {"0.0.0.0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "default");
    ServicesOptions options;
    if (c.host) options.host = c.host;
    Services services(options);
    EXPECT_TRUE(httplib::Client("127.0.0.1", services.server.port()).Get("/time.php"));
    httplib::Client other("127.0.0.2", services.server.port());
    other.set_connection_timeout(2);
    EXPECT_EQ(static_cast<bool>(other.Get("/time.php")), c.answersOtherAddresses);
  }
}

TEST(ServicesServer, RefusesAStoreThatIsNotADatabaseNamingTheFile) {
  TempFolder folder;
  std::ofstream(folder / "services.sqlite") << std::string(4096, 'x');
  ServicesOptions options;
  options.dbFile = folder / "services.sqlite";
  try {
    ServicesServer server(options);
    FAIL() << "opened a file of junk";
  } catch (const ServicesError& e) {
    EXPECT_NE(std::string(e.what()).find((folder / "services.sqlite").string()), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("--db"), std::string::npos) << e.what();
  }
}

// Runs scripts/make-local-ca.sh into `dir`; false when it fails.
bool MakeLocalCa(const std::filesystem::path& dir) {
  const std::string script = std::string(ROTUNDA_SOURCE_DATA_DIR) + "/../scripts/make-local-ca.sh";
  return std::system(("'" + script + "' '" + dir.string() + "' >/dev/null").c_str()) == 0;
}

TEST(ServicesServer, AnswersOverHttpsOnlyClientsThatTrustTheLocalCa) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
  TempFolder folder;
  ASSERT_TRUE(MakeLocalCa(folder / "ca"));
  ASSERT_TRUE(MakeLocalCa(folder / "other-ca"));
  ServicesOptions options;
  options.tlsPort = 0;
  options.certFile = folder / "ca/server.pem";
  options.keyFile = folder / "ca/server.key";
  Services services(options);
  ASSERT_NE(services.server.tlsPort(), 0);
  EXPECT_EQ(services.server.httpsUrl(),
            "https://127.0.0.1:" + std::to_string(services.server.tlsPort()));

  struct Case {
    const char* trusts;
    bool getsThrough;
  };
  for (const Case& c : {Case{"ca/ca.pem", true}, Case{"other-ca/ca.pem", false}}) {
    SCOPED_TRACE(c.trusts);
    httplib::SSLClient client("127.0.0.1", services.server.tlsPort());
    client.set_ca_cert_path((folder / c.trusts).string());
    client.enable_server_certificate_verification(true);
    const auto res = client.Post(kRecordPath, Record(), "application/json");
    if (c.getsThrough) {
      ASSERT_TRUE(res) << httplib::to_string(res.error());
      EXPECT_EQ(res->status, 200);
    } else {
      EXPECT_EQ(res.error(), httplib::Error::SSLServerVerification);
    }
  }
  EXPECT_EQ(services.Events(), "[" + Record() + "]");
}

}  // namespace
}  // namespace rotunda::services
