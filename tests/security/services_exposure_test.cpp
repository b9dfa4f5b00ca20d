// What rotunda-services lets in: both its ports (HTTP and HTTPS) listen on loopback unless told
// otherwise and refuse a body past 64 KB with 413, and a record whose every text holds SQL is kept
// byte for byte with the store's tables as they were. (tests/services/ has the HTTP port's
// loopback and size cases; these add the HTTPS port and SQL in every member.)
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "services_server.h"
#include "support/temp_folder.h"

namespace rotunda::services {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordPath = "/default/QuillonAnalytics";

bool MakeLocalCa(const fs::path& dir) {
  const std::string script = std::string(ROTUNDA_SOURCE_DATA_DIR) + "/../scripts/make-local-ca.sh";
  return std::system(("'" + script + "' '" + dir.string() + "' >/dev/null").c_str()) == 0;
}

// Whether a TCP connection to `address`:`port` is taken.
bool Connects(const char* address, int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address, &peer.sin_addr);
  const bool connected = connect(socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
  close(socket);
  return connected;
}

// A record of the game's shape with `text` in every text member and parameter.
std::string RecordWith(const std::string& text) {
  nlohmann::ordered_json record = {
      {"GameName", text},    {"DeviceID", text},
      {"EventType", 5},      {"EventNameString", text},
      {"GameVersion", text}, {"BatteryLevel", text},
      {"Country", text},     {"eventParams", {{{"Key", text}, {"Value", text}}}}};
  return record.dump();
}

// A record of exactly `size` bytes: its parameter's value padded.
std::string RecordOfSize(std::size_t size) {
  const std::string empty = RecordWith("");
  const std::string value = R"("Value":"")";
  std::string body = empty;
  body.insert(body.find(value) + value.size() - 1, std::string(size - empty.size(), 'x'));
  return body;
}

struct ServicesOnBothPorts : testing::Test {
  TempFolder folder;
  std::unique_ptr<ServicesServer> server;

  void SetUp() override {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    ASSERT_TRUE(MakeLocalCa(folder / "ca"));
    ServicesOptions options;
    options.tlsPort = 0;
    options.certFile = folder / "ca/server.pem";
    options.keyFile = folder / "ca/server.key";
    options.dbFile = folder / "services.sqlite";
    server = std::make_unique<ServicesServer>(options);
    server->Start();
  }
  std::unique_ptr<httplib::ClientImpl> Client(bool tls) {
    if (!tls) return std::make_unique<httplib::ClientImpl>("127.0.0.1", server->port());
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server->tlsPort());
    client->set_ca_cert_path((folder / "ca/ca.pem").string());
    client->enable_server_certificate_verification(true);
    return client;
  }
};

TEST_F(ServicesOnBothPorts, EachPortListensOnLoopbackOnlyAndRefusesABodyPastSixtyFourKilobytes) {
  const std::string tooLong = RecordOfSize(kMaxRecordBytes + 1);
  ASSERT_EQ(tooLong.size(), kMaxRecordBytes + 1);
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "HTTPS" : "HTTP");
    const int port = tls ? server->tlsPort() : server->port();
    EXPECT_TRUE(Connects("127.0.0.1", port));
    // 127.0.0.2 is this machine too, but a socket bound to 127.0.0.1 does not answer it.
    EXPECT_FALSE(Connects("127.0.0.2", port));
    const auto res = Client(tls)->Post(kRecordPath, tooLong, "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 413);
  }
  EXPECT_EQ(Client(false)->Get("/events")->body, "[]");
}

// The store's schema: every table, index and trigger with its SQL.
std::vector<std::string> Schema(const fs::path& file) {
  sqlite3* db = nullptr;
  std::vector<std::string> schema;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM "
                       "sqlite_master ORDER BY type, name",
                       -1, &select, nullptr);
    while (select && sqlite3_step(select) == SQLITE_ROW)
      schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  return schema;
}

TEST_F(ServicesOnBothPorts, KeepsRecordsFullOfSqlByteForByteAndLeavesTheTablesAsTheyWere) {
  const std::vector<std::string> before = Schema(folder / "services.sqlite");
  ASSERT_FALSE(before.empty());
  const std::vector<std::string> texts = {
      "'); DROP TABLE events; --",
      "\"; DELETE FROM events WHERE 1=1; --",
      "x', (SELECT sql FROM sqlite_master)); CREATE TABLE taken(x); --",
      "?1 ?2 :body @body $body",  // parameter markers
      "' OR '1'='1",
  };
  std::vector<std::string> bodies;
  for (const std::string& text : texts) bodies.push_back(RecordWith(text));
  bodies.push_back(RecordWith("an ordinary record after them"));
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(bodies[i]);
    const auto res = Client(i % 2 == 1)->Post(kRecordPath, bodies[i], "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    ASSERT_EQ(res->status, 200) << res->body;
  }
  std::string all = "[";
  for (const std::string& body : bodies) all += (all.size() > 1 ? "," : "") + body;
  EXPECT_EQ(Client(false)->Get("/events")->body, all + "]");
  server->Stop();
  EXPECT_EQ(Schema(folder / "services.sqlite"), before);
}

}  // namespace
}  // namespace rotunda::services
