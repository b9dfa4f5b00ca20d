// rotunda-services in-process: what the analytics endpoint accepts and keeps, the size limit, the
// time text and the clock a test or a person moves, the pages, loopback by default, and HTTPS
// with a certificate from our local CA.
#include "services_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

// Starts servers inside the test process, each with its store in a temporary folder, and checks
// them through real sockets. Most tests build a Services, which starts its server before it makes
// the client, and then walk a table whose rows give a request and the answer expected. Clock tests
// hand the server a function that reads a variable of the test, so time moves without waiting.
// Where the HTTP client would hide how a connection ends, RawConnection speaks plain TCP. One test
// spawns the program itself, and needs environ for that.
extern char** environ;

namespace rotunda::services {
namespace {

constexpr const char* kRecordPath = "/default/QuillonAnalytics";

// A record as the game writes it; `change` alters it before it is written.
std::string Record(const std::function<void(nlohmann::ordered_json&)>& change = {}) {
  // ordered_json keeps the members as listed, so two calls with the same change give the same
  // bytes. Tests rely on this when they compare stored text with a fresh Record(), and when they
  // put a member in front by replacing the opening brace.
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
  // The default is an empty std::function, which throws when called.
  if (change) change(record);
  return record.dump();
}

// A server on a free loopback port with its store in a fresh folder.
struct Services {
  // Members are built in this order and destroyed in reverse. The folder is there before the
  // server opens its store and outlasts it, and the client goes first.
  TempFolder folder;
  ServicesServer server;
  httplib::Client client;

  // Relies on the member order: WithStore reads the finished folder, and Started runs the server
  // before the client is built, because the client needs the URL with the port in use.
  explicit Services(ServicesOptions options = {})
      : server(WithStore(folder, std::move(options))), client(Started(server)) {}

  static ServicesOptions WithStore(const TempFolder& folder, ServicesOptions options) {
    // A store chosen by the test is kept; only an empty path is filled in.
    if (options.dbFile.empty()) options.dbFile = folder / "services.sqlite";
    return options;
  }
  static std::string Started(ServicesServer& server) {
    server.Start();
    return server.httpUrl();
  }
  std::string Events() {
    const auto res = client.Get("/events");
    // A failed request becomes text, so a comparison with the expected list fails and shows the
    // reason instead of reading a missing response.
    return res ? res->body : "no answer: " + httplib::to_string(res.error());
  }
};

// All cases go to one server in turn, so the final look at the store also shows that no refusal
// disturbed the records around it.
TEST(AnalyticsEndpoint, StoresRecordsOfTheRightShapeAndRefusesOthersSayingWhy) {
  using Change = std::function<void(nlohmann::ordered_json&)>;
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* says;  // part of the refusal's text
  };
  // Fixes the parameter type of the generic lambdas in the table: as a std::function each is
  // called with an ordered_json.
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
         // A list holding one pair that begins with a string becomes an object, {"Key":"a"}, not
         // an array. That is what this case needs.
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
      {"the first event kind", record([](auto& r) { r["EventType"] = 0; }), 200, "stored"},
      {"the last event kind", record([](auto& r) { r["EventType"] = 13; }), 200, "stored"},
      {"EventType -1", record([](auto& r) { r["EventType"] = -1; }), 400,
       "\"EventType\" is -1, not an event kind (0 to 13)"},
      {"EventType past the kinds", record([](auto& r) { r["EventType"] = 14; }), 400,
       "\"EventType\" is 14, not an event kind"},
      {"EventType past int64", record([](auto& r) { r["EventType"] = 18446744073709551615u; }), 400,
       "not an event kind"},
      {"a member twice", "{\"GameName\":\"Other\"," + Record().substr(1), 400,
       "the member \"GameName\" appears twice"},
      {"a parameter's Key twice",
       std::regex_replace(Record(), std::regex(R"(\{"Key":"Room Number")"),
                          R"({"Key":"Rooms","Key":"Room Number")"),
       400, "the member \"Key\" appears twice"},
  };
  Services services;
  std::string stored;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto res = services.client.Post(kRecordPath, c.body, "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status);
    EXPECT_NE(res->body.find(c.says), std::string::npos) << res->body;
    // Builds the text that /events should give: accepted bodies joined by commas without spaces,
    // in the order they were posted.
    if (c.status == 200) stored += (stored.empty() ? "" : ",") + c.body;
  }
  EXPECT_EQ(services.Events(), "[" + stored + "]") << "refused bodies are not kept";
}

TEST(AnalyticsEndpoint, RefusesBodiesPastSixtyFourKilobytesWith413) {
  // A good record padded to an exact size through one parameter's value.
  const auto recordOfSize = [](std::size_t size) {
    // The size of the record with that value empty. The value is then filled with size - base
    // letters, each one byte in the JSON, so the record comes out at exactly size bytes. A size
    // below base would wrap round, as the subtraction is unsigned.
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
    // Post with a provider and no length sends the body in chunks. The client calls the provider
    // repeatedly, with offset as the number of bytes already given.
    const auto res = c.chunked ? services.client.Post(
                                     kRecordPath,
                                     [&body](std::size_t offset, httplib::DataSink& sink) {
                                       // 4 KB pieces, so the limit is crossed in the middle of the
                                       // body.
                                       const std::size_t n =
                                           std::min<std::size_t>(4096, body.size() - offset);
                                       // For 65537 bytes this writes sixteen pieces of 4096 and
                                       // then one of a single byte. The call that writes the last
                                       // piece also ends the body with done(); without that the
                                       // server would go on waiting for chunks.
                                       if (n > 0) sink.write(body.data() + offset, n);
                                       if (offset + n == body.size()) sink.done();
                                       return true;
                                     },
                                     "application/json")
                               : services.client.Post(kRecordPath, body, "application/json");
    // A missing answer is accepted only in the case marked for it. If its answer does arrive, it
    // must be the 413 like the others.
    if (!res && c.mayBeCutOff) continue;
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << res->body;
    if (c.status == 413) {
      EXPECT_NE(res->body.find("64 KB"), std::string::npos) << res->body;
    }
    if (c.status == 200) ++kept;
  }
  // Two cases are accepted, the exact 64 KB with and without a declared length, so two records
  // must be stored. Counting is enough here; the bytes are compared in other tests.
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
  // The folder and options stand outside the block below, so both servers use one store file.
  TempFolder folder;
  ServicesOptions options;
  options.dbFile = folder / "services.sqlite";
  {
    // Lives only to the end of its block. The file is closed before the second server opens it, so
    // what that one answers was read from the file and not from memory.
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
  // Compared as text, not as parsed JSON, since parsing would hide a lost leading space, a lost
  // final tab or an escape written another way.
  EXPECT_EQ(res->body, "[" + bodies[0] + "," + bodies[1] + "," + bodies[2] + "," + bodies[3] + "]");
}

TEST(TimeService, AnswersTheLocalDateAndTimeOfDayAsDateSlashTime) {
  struct Case {
    std::tm local;  // only the fields the text shows
    const char* text;
  };
  const auto at = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // tm counts years from 1900 and months from 0: January 2024 is year 124, month 0. Days, hours,
    // minutes and seconds go in as they are.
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
    // Replaces the system clock for this server. The capture by reference holds because the table
    // outlives the server made in each turn of the loop.
    options.localNow = [&c] { return c.local; };
    Services services(options);
    const auto res = services.client.Get("/time.php");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, c.text);
  }

  // With no localNow set, the answer is the real time, so only its form can be checked.
  Services systemClock;
  const auto res = systemClock.client.Get("/time.php");
  ASSERT_TRUE(res);
  EXPECT_TRUE(std::regex_match(res->body, std::regex(R"(\d{4}-\d\d-\d\d/\d\d:\d\d:\d\d)")))
      << res->body;
}

// The same conversion as the lambda above, shared by the clock tests that follow. Nothing is
// checked or normalised, so the caller must give a real date.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(TimeService, ReadsAClockTextOnlyInItsFormAndOnADayTheMonthHas) {
  struct Case {
    const char* text;
    const char* answer;  // the service's text of it; null: refused
  };
  // 2024 is a leap year and 2023 is not, so 29 February is taken in the one and refused in the
  // other. The form is strict as well: a missing leading zero, a slash for the space or one
  // trailing space is enough for a refusal.
  const Case cases[] = {
      {"2024-01-05 07:03:09", "2024-01-05/07:03:09"},
      {"2024-02-29 23:59:59", "2024-02-29/23:59:59"},
      {"2023-02-29 00:00:00", nullptr},
      {"2024-04-31 00:00:00", nullptr},
      {"2024-13-01 00:00:00", nullptr},
      {"2024-01-05 24:00:00", nullptr},
      {"2024-01-05 07:60:00", nullptr},
      {"2024-1-5 7:3:9", nullptr},
      {"2024-01-05/07:03:09", nullptr},
      {"2024-01-05 07:03:09 ", nullptr},
      {"2024-01-05", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::tm> t = ParseClockText(c.text);
    // Ends the test on a mismatch. After it, a value is present exactly when the case has an
    // answer, so the comparison below never reads a null text.
    ASSERT_EQ(t.has_value(), c.answer != nullptr);
    if (t) {
      // The reading is checked by writing it out again, so a field put in the wrong place shows
      // too.
      EXPECT_EQ(TimeServiceText(*t), c.answer);
    }
  }
}

TEST(TimeService, AnswersAHeldClockOrTheLocalOneMovedByTheOffset) {
  struct Case {
    const char* name;
    std::optional<std::tm> at;
    std::int64_t offset;
    const char* answer;
  };
  // The local clock reads 23:59:30 on 31 December 2024. An offset of 60 gives 00:00:30 on 1
  // January 2025, and -86400 gives the same time on 30 December. 23:00 held on 28 February 2024
  // plus 3600 is midnight on the 29th, as that year has one.
  const Case cases[] = {
      {"the local clock", std::nullopt, 0, "2024-12-31/23:59:30"},
      {"a minute on, into the new year", std::nullopt, 60, "2025-01-01/00:00:30"},
      {"a day back", std::nullopt, -86400, "2024-12-30/23:59:30"},
      {"held", At(2030, 10, 10, 8, 0, 0), 0, "2030-10-10/08:00:00"},
      {"held and moved onto a leap day", At(2024, 2, 28, 23, 0, 0), 3600, "2024-02-29/00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server reads this variable through the reference in localNow, so it must be declared
    // before the server and outlive it. It is changed only between requests.
    std::tm local = At(2024, 12, 31, 23, 59, 30);
    ServicesOptions options;
    options.localNow = [&local] { return local; };
    options.clockAt = c.at;
    options.clockOffsetSeconds = c.offset;
    Services services(options);
    const auto res = services.client.Get("/time.php");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, c.answer);
    // Only an unheld clock follows the local one.
    local = At(2024, 12, 31, 23, 59, 40);
    const std::string later = services.client.Get("/time.php")->body;
    // Both sides are true for a held clock, which repeats its answer, and both false for one that
    // runs, whose answer is now ten seconds on.
    EXPECT_EQ(later == c.answer, c.at.has_value()) << later;
  }
}

TEST(TimeService, RefusesAClockThatWouldLeaveFourDigitYearsNamingTheOptions) {
  ServicesOptions options;
  options.localNow = [] { return At(9999, 12, 31, 23, 0, 0); };
  // Two hours after 23:00 on 31 December 9999 is 01:00 on 1 January 10000, one digit more than the
  // year in the time text has.
  options.clockOffsetSeconds = 7200;
  TempFolder folder;
  options.dbFile = folder / "services.sqlite";
  try {
    // The refusal comes from the constructor, before Start() is called.
    ServicesServer server(options);
    FAIL() << "started with a clock in the year 10000";
  } catch (const ServicesError& e) {
    EXPECT_NE(std::string(e.what()).find("10000"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("--clock-offset"), std::string::npos) << e.what();
  }
}

// A person (or a test) moves the running server's clock; each answer is the new time.
TEST(TimeService, PostClockMovesTheClockAndAnswersTheNewTime) {
  std::tm local = At(2024, 1, 5, 7, 0, 0);
  ServicesOptions options;
  options.localNow = [&local] { return local; };
  Services services(options);
  struct Step {
    const char* body;
    int status;
    const char* says;    // the answer, or part of the refusal
    const char* timeIs;  // GET /time.php afterwards
  };
  // The steps share one server, and each begins with the clock the last one left. An offset
  // replaces the earlier one and is not added: -60 after 86400 gives 06:59:00 on the 5th. An
  // offset alone keeps a held time, so 08:00:00 with 30 becomes 08:00:30. A new "at" drops the
  // earlier offset unless it brings its own, which is why null after 3600 gives plain 07:00:00.
  const Step steps[] = {
      // The clock keeps running, moved: 10 s later it is 10 s on.
      {R"({"offset": 86400})", 200, "2024-01-06/07:00:00", "2024-01-06/07:00:10"},
      {R"({"offset": -60})", 200, "2024-01-05/06:59:00", "2024-01-05/06:59:10"},
      // Held: it stands still.
      {R"({"at": "2030-10-10 08:00:00"})", 200, "2030-10-10/08:00:00", "2030-10-10/08:00:00"},
      {R"({"offset": 30})", 200, "2030-10-10/08:00:30", "2030-10-10/08:00:30"},
      {R"({"at": "2030-10-10 08:00:00", "offset": 3600})", 200, "2030-10-10/09:00:00",
       "2030-10-10/09:00:00"},
      // Refused bodies leave the clock as it was.
      {"not json", 400, "not JSON", "2030-10-10/09:00:00"},
      {"[1]", 400, "must be a JSON object, got an array", "2030-10-10/09:00:00"},
      {"{}", 400, "empty", "2030-10-10/09:00:00"},
      {R"({"offset": "60"})", 400, R"("offset" is a string)", "2030-10-10/09:00:00"},
      {R"({"offset": 1.5})", 400, R"("offset" is 1.5)", "2030-10-10/09:00:00"},
      {R"({"offset": 1e30})", 400, R"("offset" is 1e+30)", "2030-10-10/09:00:00"},
      {R"({"offset": 9000000000000000000})", 400, "beyond ten thousand years",
       "2030-10-10/09:00:00"},
      {R"({"at": "2030-02-30 00:00:00"})", 400, R"("at" is "2030-02-30 00:00:00")",
       "2030-10-10/09:00:00"},
      {R"({"at": 5})", 400, R"("at" is 5)", "2030-10-10/09:00:00"},
      {R"({"speed": 2})", 400, R"(unexpected member "speed")", "2030-10-10/09:00:00"},
      {R"({"at": "9999-12-31 23:00:00", "offset": 7200})", 400, "year 10000",
       "2030-10-10/09:00:00"},
      // null lets the clock run again, from the local one.
      {R"({"at": null})", 200, "2024-01-05/07:00:00", "2024-01-05/07:00:10"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.body);
    // Put back before each post, so every answer is reckoned from 07:00:00. The move to 07:00:10
    // further down then tells a running clock from a held one.
    local = At(2024, 1, 5, 7, 0, 0);
    const auto res = services.client.Post("/clock", step.body, "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, step.status);
    if (step.status == 200) {
      // An accepted change is matched whole. A refusal is matched in part, and must also show the
      // form in which a time is to be written.
      EXPECT_EQ(res->body, step.says);
    } else {
      EXPECT_NE(res->body.find(step.says), std::string::npos) << res->body;
      EXPECT_NE(res->body.find("yyyy-MM-dd HH:mm:ss"), std::string::npos) << res->body;
    }
    local = At(2024, 1, 5, 7, 0, 10);
    EXPECT_EQ(services.client.Get("/time.php")->body, step.timeIs);
  }
}

TEST(TimeService, TellsLoopbackPeersFromOthers) {
  struct Case {
    const char* address;
    bool loopback;
  };
  const Case cases[] = {{"127.0.0.1", true},        {"127.10.0.3", true}, {"::1", true},
                        {"::ffff:127.0.0.1", true}, {"10.0.0.7", false},  {"192.168.1.127", false},
                        {"::ffff:10.0.0.7", false}, {"fe80::1", false},   {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback);
  }
}

// An IPv4 address of this machine that is not loopback; none without one.
std::optional<std::string> OtherAddressOfThisMachine() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before the family. Only
    // AF_INET entries may be read as sockaddr_in below.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    // Copies the text into the optional, so the result does not depend on the buffer or on the
    // list freed after the loop. The loop ends at the first address found.
    if (!IsLoopbackAddress(text)) found = text;
  }
  freeifaddrs(list);
  return found;
}

TEST(TimeService, MovesTheClockOnlyForThisMachineEvenWhenListeningWider) {
  const std::optional<std::string> other = OtherAddressOfThisMachine();
  if (!other) GTEST_SKIP() << "this machine has no address besides loopback";
  ServicesOptions options;
  // Listening on all interfaces lets the test reach the server by the machine's other address.
  // Such a connection also comes from that address, so the server sees a peer that is not loopback
  // although both ends are on one machine.
  options.host = "0.0.0.0";
  Services services(options);
  httplib::Client outside(*other, services.server.port());
  const auto refused = outside.Post("/clock", R"({"offset": 60})", "application/json");
  ASSERT_TRUE(refused) << httplib::to_string(refused.error());
  EXPECT_EQ(refused->status, 403);
  EXPECT_NE(refused->body.find("from this machine"), std::string::npos) << refused->body;
  // Sent from the same outside address, so the 403 above is shown to be for moving the clock and
  // not for the client as a whole.
  EXPECT_EQ(outside.Get("/time.php")->status, 200) << "reading the time stays open";
}

// The program's clock options, end to end: a held, moved clock is served; a bad one is refused
// with the usage line.
TEST(TimeService, TheProgramHoldsAndMovesItsClockByItsOptions) {
  const std::string program = std::string(ROTUNDA_BIN_DIR) + "/rotunda-services";
  TempFolder folder;
  const std::string db = (folder / "s.sqlite").string();
  const std::string ready = (folder / "ready.json").string();

  // This run goes through the shell, which puts both outputs in one file. The single quotes keep
  // the clock text, with its space, one argument. 2024 is a leap year, yet its February ends on
  // the 29th, so the date is refused.
  const std::string refused = "'" + program + "' --port 0 --db '" + db +
                              "' --clock '2024-02-30 08:00:00' >'" + (folder / "out.txt").string() +
                              "' 2>&1";
  const int status = std::system(refused.c_str());
  // std::system gives back a wait status, not the exit code, so it must be taken apart with these
  // macros.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream out(folder / "out.txt");
  // The extra parentheses around the first argument keep this from being read as the declaration
  // of a function.
  const std::string said((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("--clock: \"2024-02-30 08:00:00\" is not a date and time"), std::string::npos)
      << said;
  EXPECT_NE(said.find("usage: rotunda-services"), std::string::npos) << said;

  // No shell is involved here, so the clock text needs no quotes. 23:59:00 on 31 December plus 90
  // seconds is 00:00:30 on 1 January 2025, the answer expected at the end.
  std::vector<std::string> args = {program,
                                   "--port",
                                   "0",
                                   "--db",
                                   db,
                                   "--ready-file",
                                   ready,
                                   "--clock",
                                   "2024-12-31 23:59:00",
                                   "--clock-offset",
                                   "90"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // From here until the program has been reaped, failures are kept in this text instead of being
  // asserted. An ASSERT would return at once and leave the program running.
  std::string answer = "no ready file within 10 s";
  if (std::filesystem::exists(ready)) {
    std::ifstream in(ready);
    const std::string url = nlohmann::json::parse(in)["http"];
    const auto res = httplib::Client(url).Get("/time.php");
    answer = res ? res->body : httplib::to_string(res.error());
  }
  kill(pid, SIGTERM);
  // Waits for the end before folder goes out of scope, as the program has its store and ready file
  // there.
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(answer, "2025-01-01/00:00:30");
}

TEST(ServicesPages, ServeTheRemoteSettingsAndThePrivacyPageAndSayWhatIsMissing) {
  TempFolder files;
  const std::string settings = "{\"max_hits_of_door\": 4}\n";
  std::ofstream(files / "remote.json") << settings;
  ServicesOptions withSettings;
  withSettings.remoteSettingsFile = files / "remote.json";
  // Two servers run side by side, each with its own port and store, so the same path can be asked
  // with and without a settings file.
  Services served(withSettings);
  Services bare;

  struct Case {
    const char* name;
    // A reference, because httplib::Client cannot be copied. The two servers above must therefore
    // outlive the table.
    httplib::Client& client;
    const char* path;
    int status;
    std::string has;  // part of the body
  };
  const Case cases[] = {
      {"settings given", served.client, "/remote-settings.json", 200, settings},
      {"no settings given", bare.client, "/remote-settings.json", 404, "--remote-settings FILE"},
      {"privacy policy", bare.client, "/privacy-policy", 200, "<title>Rotunda privacy policy"},
      {"an unknown page", bare.client, "/admin", 404, "no such page (this server answers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto res = c.client.Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_NE(res->body.find(c.has), std::string::npos) << res->body;
  }
  // The table looks for a part of the body only. This compares all of it, down to the spacing and
  // the final newline.
  EXPECT_EQ(served.client.Get("/remote-settings.json")->body, settings) << "served as it is";
}

// ---- Clients that take their time ----

// A TCP connection to the loopback port, whose reads give up after `timeout`.
struct RawConnection {
  // Stays or becomes -1 when there is no connection. The constructor reports nothing else, so a
  // caller that depends on the connection must look here.
  int fd = -1;
  RawConnection(int port, std::chrono::milliseconds timeout) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
      close(fd);
      fd = -1;
    }
    // timeval takes whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval tv{static_cast<time_t>(timeout.count() / 1000),
               static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawConnection() {
    // The object owns the descriptor, so it is kept in place or behind a unique_ptr and not
    // copied.
    if (fd >= 0) close(fd);
  }
  bool Send(const std::string& text) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error. Without it SIGPIPE would
    // end the whole test process, and these tests do write after the server may have closed. A
    // partial write counts as a failure.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // What the server sent until it closed, or until the read time-out: "" when nothing came.
  std::string Answer() {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) text.append(buffer, got);
    // recv returns 0 when the other side has closed in order, and -1 on a time-out or an error.
    // Only the first counts as the server's close.
    closedByServer = got == 0;
    return text;
  }
  bool closedByServer = false;  // the last Answer ended with the server's close, not a time-out
};

TEST(SlowClients, FortyThatDripTheirHeadersLeaveOtherClientsAnsweredAndAreDroppedAtTheDeadline) {
  ServicesOptions options;
  // The three times in this test must keep their order. After the 100 ms pause the slow clients
  // have at most about 1400 ms left, more than the 1000 ms the quick client allows. Their own
  // reads wait 3000 ms, longer than this deadline, so the close arrives before they give up.
  options.limits.requestTime = std::chrono::milliseconds(1500);
  Services services(options);
  // Each holds its connection with a request line and one header, then a line now and then.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(
        std::make_unique<RawConnection>(services.server.port(), std::chrono::milliseconds(3000)));
    ASSERT_GE(slow.back()->fd, 0);
    // The blank line that ends the headers is missing, so the server has no whole request to
    // answer.
    ASSERT_TRUE(slow.back()->Send("GET /time.php HTTP/1.1\r\nHost: a\r\n"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (auto& connection : slow) connection->Send("X-Slow: 1\r\n");

  // Given less time than any of the slow clients has left.
  services.client.set_read_timeout(std::chrono::milliseconds(1000));
  services.client.set_connection_timeout(std::chrono::milliseconds(1000));
  // Every one of these must be answered while the forty are still held. If each waiting connection
  // took up a worker that others need, they would time out.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    const auto res = services.client.Get("/time.php");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
  }

  // Past its deadline each slow client finds its connection closed, with nothing answered.
  for (auto& connection : slow) {
    // The result is ignored, since the server may have closed this connection already.
    connection->Send("X-Slow: 2\r\n");
    EXPECT_EQ(connection->Answer(), "");
    EXPECT_TRUE(connection->closedByServer) << "closed, not timed out";
  }
}

TEST(SlowClients, ADeclaredBodyPastTheLimitIsRefusedFromTheHeaderWithoutWaitingForIt) {
  Services services;
  struct Case {
    const char* name;
    std::string head;
  };
  const std::string post = std::string("POST ") + kRecordPath + " HTTP/1.1\r\nHost: a\r\n" +
                           "Content-Type: application/json\r\n";
  // Neither case sends a single byte of its body. 65537 is one past the limit. With Expect:
  // 100-continue a client holds its body back until it is told to go on, so here the refusal must
  // come in place of that go-ahead.
  const Case cases[] = {
      {"a body to follow", post + "Content-Length: 65537\r\n\r\n"},
      {"a client waiting to be told to continue",
       post + "Content-Length: 1000000\r\nExpect: 100-continue\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shorter than the time the server gives a body to arrive: only an answer from the header
    // comes in time.
    RawConnection connection(services.server.port(), std::chrono::milliseconds(2000));
    ASSERT_TRUE(connection.Send(c.head));
    const std::string answer = connection.Answer();
    // rfind from position 0 matches only at the beginning, so an interim 100 Continue ahead of the
    // 413 would fail too.
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    EXPECT_NE(answer.find("64 KB"), std::string::npos) << answer;
    EXPECT_TRUE(connection.closedByServer) << "the unread body is never taken for a request";
  }
  EXPECT_EQ(services.Events(), "[]");
}

TEST(SlowClients, AnUnknownPageIsNotEchoedBack) {
  Services services;
  // The path is a script element in percent-encoding. The checks look for the bare words script
  // and alert, which stay the same in decoded, percent-encoded or HTML-escaped text, so an echo in
  // any of these forms is found.
  const auto res = services.client.Get("/%3Cscript%3Ealert(1)%3C/script%3E");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(res->body.find("script"), std::string::npos) << res->body;
  EXPECT_EQ(res->body.find("alert"), std::string::npos) << res->body;
}

TEST(SlowClients, TheListenBacklogIsRaisedFromFive) {
  if (std::system("command -v ss >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ss (iproute2)";
  Services services;
  // A listening socket's Send-Q is its backlog.
  const std::string command =
      "ss -ltnH 'sport = :" + std::to_string(services.server.port()) + "' | awk '{print $3}'";
  // ss lists the listening TCP socket of this port without a heading, and awk takes the third
  // column.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  // Kept in a variable so that the pipe is closed before the assertion can leave the test.
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  ASSERT_TRUE(read);
  // atoi gives 0 for text that is not a number, so an unexpected column fails here. The kernel
  // caps the backlog at net.core.somaxconn, so that setting must be at least 128 on the machine
  // that runs the test.
  EXPECT_GE(std::atoi(line), 128) << line;
}

TEST(ServicesServer, ListensOnLoopbackOnlyUnlessGivenAHost) {
  // 127.0.0.2 is this machine too, but a socket bound to 127.0.0.1 does not answer it.
  struct Case {
    const char* host;
    bool answersOtherAddresses;
  };
  // nullptr leaves the host of the options untouched, which is how the default itself gets tested.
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
    // The file is opened in the constructor, so a bad store is reported before any port is served.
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
  // The single quotes let both paths hold spaces, but neither may hold a single quote. Only
  // standard output is dropped, so the script's error messages still reach the test log.
  return std::system(("'" + script + "' '" + dir.string() + "' >/dev/null").c_str()) == 0;
}

TEST(ServicesServer, AnswersOverHttpsOnlyClientsThatTrustTheLocalCa) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
  TempFolder folder;
  ASSERT_TRUE(MakeLocalCa(folder / "ca"));
  // Made by the same script as the first, so the two cases below differ only in whether the
  // trusted authority signed the server's certificate.
  ASSERT_TRUE(MakeLocalCa(folder / "other-ca"));
  ServicesOptions options;
  // 0 asks for a free port; tlsPort() tells which one it became.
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
    // The client takes its trusted authority from this file, and with verification on it ends the
    // handshake when the server's certificate does not lead back to it.
    client.set_ca_cert_path((folder / c.trusts).string());
    client.enable_server_certificate_verification(true);
    const auto res = client.Post(kRecordPath, Record(), "application/json");
    if (c.getsThrough) {
      ASSERT_TRUE(res) << httplib::to_string(res.error());
      EXPECT_EQ(res->status, 200);
    } else {
      // The error must be this one, so that a refused connection or a time-out does not pass for
      // distrust.
      EXPECT_EQ(res.error(), httplib::Error::SSLServerVerification);
    }
  }
  // Two posts were tried and one record is stored: the handshake failed before the second client
  // sent its request.
  EXPECT_EQ(services.Events(), "[" + Record() + "]");
}

}  // namespace
}  // namespace rotunda::services
