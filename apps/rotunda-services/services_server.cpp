// rotunda-services' routes, record check and SQLite store.
//
// Sections: record check · time text and clock · event store · privacy page · routes · server ·
// ready file
#include "services_server.h"

#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "web_files.h"

namespace rotunda::services {

namespace {

// Answers the game's requests over HTTP and, when asked, HTTPS, with both servers sharing one
// event store and one adjustable clock. A posted record is read under a size limit, checked member
// by member and then stored byte for byte, and the event listing joins those same bytes into an
// array. The store and the clock each have a mutex, since requests run on many threads. Starting
// adds the routes, binds the ports and then begins listening; stopping ends the listeners before
// joining their threads.
constexpr const char* kRecordPath = "/default/QuillonAnalytics";
constexpr const char* kTextType = "text/plain; charset=utf-8";

// ---- record check ----

// The record's string members, in the order the game writes them (EventType and eventParams are
// checked on their own).
constexpr const char* kStringMembers[] = {"GameName",    "DeviceID",     "EventNameString",
                                          "GameVersion", "BatteryLevel", "Country"};
// The event kinds, GameInstalled 0 to CharacterUnlocked 13.
constexpr int kEventKinds = 14;
// Shown in error messages, so it has to name the same members as kStringMembers plus EventType and
// eventParams.
constexpr const char* kMemberList =
    "GameName, DeviceID, EventType, EventNameString, GameVersion, BatteryLevel, Country, "
    "eventParams";

// "a string", "an array", or the number itself: what a wrong value was.
std::string Described(const nlohmann::json& value) {
  // A number is shown by value, since its type would not explain a range or fraction error. Other
  // values get the library's type name with an article: "array" becomes "an array", "null" becomes
  // "a null".
  if (value.is_number()) return value.dump();
  const std::string type = value.type_name();
  const bool vowel = type[0] == 'a' || type[0] == 'o';
  return (vowel ? "an " : "a ") + type;
}

// Returns the first problem found, or none. The index goes into the text, so a bad third parameter
// reads as "eventParams[2].Value must be a string".
std::optional<std::string> FindParamProblem(const nlohmann::json& param, std::size_t index) {
  const std::string where = "eventParams[" + std::to_string(index) + "]";
  if (!param.is_object())
    return where + " must be an object with string members Key and Value, got " + Described(param);
  for (const char* name : {"Key", "Value"}) {
    const auto it = param.find(name);
    if (it == param.end()) return where + " has no member \"" + name + "\"";
    if (!it->is_string()) return where + "." + name + " must be a string, got " + Described(*it);
  }
  // Key and Value are known to be present by now, so this pass only looks for extras.
  for (const auto& [name, value] : param.items()) {
    if (name != "Key" && name != "Value")
      return where + " has an unexpected member \"" + name +
             "\"; a parameter has only Key and Value";
  }
  return std::nullopt;
}

// Expects an object, which FindRecordProblem has checked. Missing members are looked for before
// unexpected ones, so a misspelt "gameName" is reported as GameName missing.
std::optional<std::string> FindMembersProblem(const nlohmann::json& record) {
  for (const char* name : kStringMembers) {
    const auto it = record.find(name);
    if (it == record.end()) return std::string("missing member \"") + name + "\"";
    if (!it->is_string())
      return std::string("member \"") + name + "\" must be a string, got " + Described(*it);
  }
  const auto type = record.find("EventType");
  if (type == record.end()) return "missing member \"EventType\"";
  // This tests how the number was written, not its value: 3.0 is parsed as a floating-point number
  // and refused.
  if (!type->is_number_integer())
    return "member \"EventType\" must be a whole number (the event kind), got " + Described(*type);
  // The parser holds non-negative whole numbers as unsigned and negative ones as signed. Each is
  // compared in its own type, so no conversion can wrap a huge number into the range: 13 passes,
  // 14 and -1 do not.
  const bool aKind = type->is_number_unsigned() ? type->get<std::uint64_t>() < kEventKinds
                                                : type->get<std::int64_t>() >= 0 &&
                                                      type->get<std::int64_t>() < kEventKinds;
  if (!aKind)
    return "member \"EventType\" is " + type->dump() + ", not an event kind (0 to " +
           std::to_string(kEventKinds - 1) + ")";
  const auto params = record.find("eventParams");
  if (params == record.end()) return "missing member \"eventParams\"";
  if (!params->is_array())
    return "member \"eventParams\" must be an array, got " + Described(*params);
  for (std::size_t i = 0; i < params->size(); ++i) {
    if (auto problem = FindParamProblem((*params)[i], i)) return problem;
  }
  for (const auto& [name, value] : record.items()) {
    const bool known = name == "EventType" || name == "eventParams" ||
                       std::find(std::begin(kStringMembers), std::end(kStringMembers), name) !=
                           std::end(kStringMembers);
    if (!known) return "unexpected member \"" + name + "\"; a record has exactly " + kMemberList;
  }
  return std::nullopt;
}

}  // namespace

// Returns none for a record fit to store, otherwise a text for the sender. The checks go from the
// outside in: empty body, syntax, outer type, repeated names, then members. The body itself is
// never altered.
std::optional<std::string> FindRecordProblem(std::string_view body) {
  if (body.empty())
    return "the body is empty; expected a JSON object with " + std::string(kMemberList);
  nlohmann::json record;
  // The parser keeps the last of two members of one name: the store would keep a record that
  // says two things, and readers of it may take either.
  std::vector<std::vector<std::string>> keysByObject;
  // Holds the first repeated name; parsing goes on so that a syntax error later in the body is
  // still the one reported.
  std::optional<std::string> repeated;
  // Called by the parser for each structure event. The stack has one list of names per open
  // object, so two parameters may each have a "Key", while {"Key":"a","Key":"b"} is caught.
  const auto noteKeys = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) {
      keysByObject.emplace_back();
    } else if (event == Event::object_end && !keysByObject.empty()) {
      keysByObject.pop_back();
    } else if (event == Event::key && !keysByObject.empty()) {
      std::vector<std::string>& keys = keysByObject.back();
      const std::string& key = parsed.get_ref<const std::string&>();
      if (!repeated && std::find(keys.begin(), keys.end(), key) != keys.end()) repeated = key;
      keys.push_back(key);
    }
    // True tells the parser to keep the value; false would drop it from the result.
    return true;
  };
  try {
    record = nlohmann::json::parse(body, noteKeys);
  } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number beyond a double
    // Drop the library's "[json.exception.parse_error.101] " tag: the rest says where and why.
    std::string what = e.what();
    // Cuts only when the text really begins with the tag, and skips the two characters of "] " as
    // well. A message in another form is kept whole.
    if (const auto end = what.find("] "); what.rfind("[json.", 0) == 0 && end != std::string::npos)
      what.erase(0, end + 2);
    return "the body is not JSON: " + what;
  }
  if (!record.is_object()) return "the body must be a JSON object, got " + Described(record);
  // Has to come from the callback's finding: the parsed object holds one value per name, so
  // FindMembersProblem could not see the repeat.
  if (repeated) return "the member \"" + *repeated + "\" appears twice in one object";
  return FindMembersProblem(record);
}

// ---- time text and clock ----

std::string TimeServiceText(const std::tm& local) {
  char text[48];
  // tm_year counts from 1900 and tm_mon from 0, so year 124, month 2, day 5 at 9:07:03 is written
  // "2024-03-05/09:07:03".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d/%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Moves a broken-down time by seconds, carrying into days, months and years: 2024-02-28 23:59:50
// plus 20 gives 2024-02-29 00:00:10. Out-of-range fields are normalised too, which ParseClockText
// relies on with 0 seconds. Daylight saving plays no part.
std::tm AddSeconds(const std::tm& local, std::int64_t seconds) {
  // The fields are read as UTC, where every day has 86400 seconds.
  std::tm fields = local;
  fields.tm_isdst = 0;
  const std::time_t moved = timegm(&fields) + static_cast<std::time_t>(seconds);
  std::tm result{};
  gmtime_r(&moved, &result);
  return result;
}

namespace {

// Digits at [from, from + count) of text, as a number; none unless all are digits.
std::optional<int> DigitsAt(std::string_view text, std::size_t from, std::size_t count) {
  // The caller must know that the range lies inside the text; nothing here checks it. Signs and
  // spaces are refused because they are not digits.
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

// Accepts exactly the one form, without surrounding spaces or shortened fields, and returns none
// for everything else.
std::optional<std::tm> ParseClockText(std::string_view text) {
  constexpr std::string_view kShape = "yyyy-MM-dd HH:mm:ss";
  // With the length fixed at 19, the indexes used below all lie within the text.
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i : {4, 7, 10, 13, 16})
    if (text[i] != kShape[i]) return std::nullopt;
  const auto year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
  const auto hour = DigitsAt(text, 11, 2), minute = DigitsAt(text, 14, 2),
             second = DigitsAt(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Only the time of day is range-checked here, and second 60 is refused. The month and day are
  // left to the comparison below.
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  std::tm t{};
  t.tm_year = *year - 1900;
  t.tm_mon = *month - 1;
  t.tm_mday = *day;
  t.tm_hour = *hour;
  t.tm_min = *minute;
  t.tm_sec = *second;
  // A day the month does not have (30 February) comes back as another day.
  const std::tm normal = AddSeconds(t, 0);
  // 2023-02-30 normalises to 2 March, so the month differs and the text is refused. Month 13
  // becomes January of the next year and day 00 the last day of the month before, and both are
  // caught the same way.
  if (normal.tm_year != t.tm_year || normal.tm_mon != t.tm_mon || normal.tm_mday != t.tm_mday)
    return std::nullopt;
  // The normalised copy also has its weekday and day of the year filled in.
  return normal;
}

// Takes a numeric address, not a host name. The last form is how an IPv4 client appears on an IPv6
// socket, as in ::ffff:127.0.0.1.
bool IsLoopbackAddress(std::string_view address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

namespace {

constexpr const char* kClockForm = "\"yyyy-MM-dd HH:mm:ss\"";

// Ten thousand years either way: further than any four-digit year, and far from overflowing.
constexpr double kLongestOffsetSeconds = 1e4 * 366 * 86400;

// Takes a double so that a JSON whole number too large for 64 signed bits can be judged before it
// is narrowed. The limit is 316224000000 seconds, itself allowed, in either direction.
std::optional<std::string> FindOffsetProblem(double seconds) {
  if (std::abs(seconds) <= kLongestOffsetSeconds) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", seconds);
  return std::string("the clock offset ") + text + " s is beyond ten thousand years";
}

// The game compares the service's dates as numbers of their digits: the year keeps four.
std::optional<std::string> FindClockProblem(const std::tm& answer) {
  // Judges the final answer, not its parts: a clock held at 9999-12-31 23:59:59 is fine alone, but
  // with an offset of 1 it would reach year 10000.
  const int year = answer.tm_year + 1900;
  if (year >= 1000 && year <= 9999) return std::nullopt;
  return "the clock would answer the year " + std::to_string(year) +
         "; the time service writes years 1000 to 9999";
}

// The default for options.localNow. localtime_r fills a local variable, so requests on several
// threads do not share a result.
std::tm SystemLocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// ---- event store helpers ----

// One prepared statement, finalized with its owner.
struct Statement {
  // Null until Prepare fills it; finalizing a null handle does nothing, so an unused Statement
  // needs no special case.
  sqlite3_stmt* handle = nullptr;
  Statement() = default;
  // A copy would finalize the same handle a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(handle); }
};

}  // namespace

struct EventStore::Impl {
  std::filesystem::path file;
  sqlite3* db = nullptr;
  Statement insert;          // INSERT INTO events (body) VALUES (?1)
  Statement select;          // SELECT body FROM events ORDER BY id
  mutable std::mutex mutex;  // one connection, shared by the server's threads

  // The members' own destructors run after this body, which would be too late for the close below.
  ~Impl() {
    // Statements first: a connection with live statements does not close.
    sqlite3_finalize(insert.handle);
    sqlite3_finalize(select.handle);
    // Cleared so that the Statement destructors, which still run afterwards, find nothing left to
    // finalize.
    insert.handle = select.handle = nullptr;
    sqlite3_close(db);
  }

  // Takes the reason from the connection's last error, so callers must hold the mutex once the
  // store is shared, or another thread's call could replace the text. It never returns, so no code
  // is needed after a call to it.
  [[noreturn]] void Fail(const std::string& doing) const {
    throw ServicesError("event store " + file.string() + ": cannot " + doing + ": " +
                        sqlite3_errmsg(db) + " (move the file aside or choose another with --db)");
  }

  // Expects an empty statement: a handle already there would be overwritten without being
  // finalized.
  void Prepare(Statement& statement, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement.handle, nullptr) != SQLITE_OK)
      Fail(std::string("prepare \"") + sql + "\"");
  }

  // Schema and settings: fixed texts, still run as prepared statements like everything else.
  void Run(const char* sql) {
    // Finalized on leaving the function, also when Fail throws.
    Statement statement;
    Prepare(statement, sql);
    const int rc = sqlite3_step(statement.handle);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(std::string("run \"") + sql + "\"");
  }
};

// If anything below throws, impl_ is still destroyed, and with it the statements prepared so far
// and the connection.
EventStore::EventStore(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()) {
  impl_->file = file;
  if (sqlite3_open_v2(file.c_str(), &impl_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    // A failed open normally still gives a handle that carries the error text; it is null when
    // SQLite could not allocate one.
    const std::string why = impl_->db ? sqlite3_errmsg(impl_->db) : "out of memory";
    throw ServicesError("cannot open the event store " + file.string() + ": " + why +
                        " (choose a writable file with --db)");
  }
  // A reader (sqlite3 on the command line) may look while the server writes.
  sqlite3_busy_timeout(impl_->db, 2000);
  // With a write-ahead log, readers keep seeing the last committed state while a record is being
  // written.
  impl_->Run("PRAGMA journal_mode=WAL");
  // An existing table is left alone, so records of earlier runs stay and new ones follow them.
  impl_->Run(
      "CREATE TABLE IF NOT EXISTS events ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " receivedAt TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),"
      " body BLOB NOT NULL)");
  // Prepared after the table is made, since preparing a statement on an absent table fails. Both
  // statements are then reused by Add and All for the life of the store.
  impl_->Prepare(impl_->insert, "INSERT INTO events (body) VALUES (?1)");
  impl_->Prepare(impl_->select, "SELECT body FROM events ORDER BY id");
}

// Defined here because destroying the unique_ptr needs the complete Impl.
EventStore::~EventStore() = default;

void EventStore::Add(std::string_view body) {
  // Held from binding to error text: the statement is shared, and a second thread could otherwise
  // replace the bound body before it is stored.
  std::lock_guard lock(impl_->mutex);
  sqlite3_stmt* insert = impl_->insert.handle;
  // A blob, not text: the bytes come back exactly, whatever their encoding.
  sqlite3_bind_blob64(insert, 1, body.data(), body.size(), SQLITE_TRANSIENT);
  // The result is saved first, then the statement is reset whatever happened, so one failed insert
  // does not block the next. No transaction is open around it, so SQLITE_DONE means the record is
  // committed.
  const int rc = sqlite3_step(insert);
  sqlite3_reset(insert);
  sqlite3_clear_bindings(insert);
  if (rc != SQLITE_DONE) impl_->Fail("store a record");
}

// Returns the bodies in the order they were stored, copied out so that callers can use them after
// the lock is released.
std::vector<std::string> EventStore::All() const {
  std::lock_guard lock(impl_->mutex);
  sqlite3_stmt* select = impl_->select.handle;
  std::vector<std::string> bodies;
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    // SQLite gives a null pointer for a blob of length zero, hence the test below. The bytes last
    // only until the next step, so they are copied at once.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, 0));
    const int size = sqlite3_column_bytes(select, 0);
    bodies.emplace_back(bytes ? std::string(bytes, static_cast<std::size_t>(size)) : "");
  }
  // Ends the read as well as rewinding: left open, the statement would hold its snapshot of the
  // database.
  sqlite3_reset(select);
  if (rc != SQLITE_DONE) impl_->Fail("read the records");
  return bodies;
}

namespace {

// ---- privacy page ----

constexpr const char* kPrivacyPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Rotunda privacy policy</title>
<style>
  body { font-family: sans-serif; max-width: 40em; margin: 2em auto; padding: 0 1em;
         line-height: 1.5; color: #222; }
  h1 { font-size: 1.6em; } h2 { font-size: 1.15em; margin-top: 1.6em; }
</style>
</head>
<body>
<h1>Rotunda privacy policy</h1>
<p>Rotunda records a few facts about how the game is played, to learn which rooms, bosses and
characters players enjoy. This page says what it records and what it does not.</p>

<h2>What the game records</h2>
<ul>
  <li><strong>An identity string</strong>, made once on the first start from the device's
    language, platform, model and operating system, two clock readings, a random number and the
    device's identifier. It is kept on the device and sent with every event, so that events of
    one player can be told apart from another's.</li>
  <li><strong>Device facts</strong> with every event: the game's name and version, the battery
    level and the name of the device's region.</li>
  <li><strong>Game events</strong>: the game installed or opened, a run lost (the room reached,
    the bosses passed and the tokens held), a boss level completed, a character unlocked, an
    advertisement watched (and for how long), a purchase (the item and its price), a gift
    claimed, a rating given, and this policy accepted.</li>
</ul>

<h2>What it does not record</h2>
<p>No names, no e-mail addresses, no contacts, no photos, no precise location and no messages.
Nothing is asked of you beyond playing.</p>

<h2>Where it goes</h2>
<p>Each event is sent on its own, over HTTPS, to the game's analytics service, which keeps it as
it arrived. Events that cannot be sent are dropped, not stored on the device. The advertising,
attribution and event-analytics services that the game works with receive the identity string
and the events listed above; in the desktop build they are local stand-ins that write what they
would send to files in the game's data folder.</p>

<h2>Starting afresh</h2>
<p>Clearing the game's data removes the identity string; the next start makes a new one.</p>
</body>
</html>
)";

// ---- routes ----

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  // Opened anew for each call, so an edited file is served without a restart. An empty file gives
  // an empty string; none means that it could not be opened.
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TooLargeText() {
  return "the body is larger than 64 KB (" + std::to_string(kMaxRecordBytes) + " bytes)";
}

// Fills in a plain text for the error statuses that no route answered itself.
httplib::Server::HandlerResponse ExplainError(const httplib::Request&, httplib::Response& res) {
  // A route that wrote its own explanation keeps it, such as the 404 of /remote-settings.json when
  // no file was given.
  if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
  std::string text;
  switch (res.status) {
    case 404:
      // The path is not repeated: an answer that echoes what it was sent can be made to say
      // anything in this server's name.
      text = std::string(
                 "no such page (this server answers GET /time.php, /events, "
                 "/remote-settings.json, /privacy-policy and POST ") +
             kRecordPath + ", /clock)";
      break;
    case 413:
      // Reached when a declared length was refused before routing, where only the status is set.
      text = TooLargeText();
      break;
    default:
      text = "cannot answer this request (status " + std::to_string(res.status) + ")";
  }
  res.set_content(text + "\n", kTextType);
  return httplib::Server::HandlerResponse::Handled;
}

// A length equal to the limit passes. A chunked body declares no length, so it gives false here
// and is measured by ReceiveRecord while it arrives.
bool DeclaresTooLargeABody(const httplib::Request& req) {
  return req.has_header("Content-Length") &&
         req.get_header_value<std::uint64_t>("Content-Length") > kMaxRecordBytes;
}

void ReceiveRecord(EventStore& store, const httplib::ContentReader& reader,
                   httplib::Response& res) {
  // The limit is kept here too: the server's own limit only sees a Content-Length, not a
  // chunked or compressed body.
  std::string body;
  // Tells a stop made here from a broken transfer, since the reader returns false for both.
  bool tooLarge = false;
  const bool read = reader([&](const char* data, std::size_t size) {
    // Tested before appending, so the text held in memory never exceeds the limit. Returning false
    // ends the reading.
    if (body.size() + size > kMaxRecordBytes) {
      tooLarge = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  // Checked before the read result: stopping an oversized body also makes the read fail, and that
  // would be answered as 400.
  if (tooLarge || res.status == 413) {
    res.status = 413;
    res.set_content(TooLargeText() + "; a record is a few hundred bytes\n", kTextType);
    return;
  }
  if (!read) {
    res.status = 400;
    res.set_content("the body could not be read to its end\n", kTextType);
    return;
  }
  if (const auto problem = FindRecordProblem(body)) {
    res.status = 400;
    res.set_content("bad analytics record: " + *problem + "\n", kTextType);
    return;
  }
  // Throws when the database refuses the record; the exception handler then answers 500, so
  // "stored" is sent only for a committed record.
  store.Add(body);
  res.status = 200;
  res.set_content("stored\n", kTextType);
}

// The stored bodies are JSON objects, so joining them with commas makes the array without
// touching a byte of any of them.
std::string EventsArray(const std::vector<std::string>& bodies) {
  // No records give "[]", and two give "[{...},{...}]".
  std::string array = "[";
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (i > 0) array += ',';
    array += bodies[i];
  }
  return array + "]";
}

// One of the browser build's files; a ".gz" copy beside it goes to a client that takes gzip.
// The browser asks again each visit (no-cache); the page's service worker keeps the offline copy.
void ServeWebFile(const std::filesystem::path& root, const httplib::Request& req,
                  httplib::Response& res) {
  // WebFileFor turns the request path into a file below the root, or none, which is answered as
  // 404.
  const std::optional<std::filesystem::path> file = WebFileFor(root, req.path);
  if (!file) {
    res.status = 404;
    res.set_content("no such file of the page: " + req.path + "\n", kTextType);
    return;
  }
  std::filesystem::path send = *file;
  std::filesystem::path compressed = *file;
  compressed += ".gz";
  std::error_code error;
  const bool gzip = req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
  // The form taking an error code is used so that an unreadable path counts as no compressed copy
  // instead of throwing.
  if (gzip && std::filesystem::is_regular_file(compressed, error)) {
    send = compressed;
    res.set_header("Content-Encoding", "gzip");
  }
  std::ifstream in(send, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  // Tests the file stream, not the text stream: copying an empty file sets the fail bit on body
  // alone, so it is still served, as an empty answer.
  if (!in) {
    res.status = 500;
    res.set_content("cannot read " + req.path + "\n", kTextType);
    return;
  }
  // Sent with the plain form too, so that a cache keeps the two forms apart and does not give gzip
  // bytes to a client that cannot take them.
  res.set_header("Vary", "Accept-Encoding");
  res.set_header("Cache-Control", "no-cache");
  // The type comes from the uncompressed name: for app.js.gz it is that of app.js, while
  // Content-Encoding tells of the compression.
  res.set_content(body.str(), WebContentType(*file));
}

void ServeRemoteSettings(const std::filesystem::path& file, httplib::Response& res) {
  // No file configured is a 404; a configured file that cannot be opened at this moment is a 500
  // below.
  if (file.empty()) {
    res.status = 404;
    res.set_content("no remote settings here: start rotunda-services with --remote-settings FILE\n",
                    kTextType);
    return;
  }
  std::optional<std::string> text = ReadFile(file);
  if (!text) {
    res.status = 500;
    res.set_content("cannot read the remote settings file " + file.string() + "\n", kTextType);
    return;
  }
  res.set_content(std::move(*text), "application/json");
}

// Makes the host fit for a URL. The wildcard addresses are for listening, not connecting, so they
// become loopback; other IPv6 addresses get brackets, so fe80::1 becomes [fe80::1] and its colons
// are not taken for the port's.
std::string UrlHost(const std::string& host) {
  if (host.empty() || host == "0.0.0.0") return "127.0.0.1";
  if (host == "::") return "[::1]";
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return host;
}

}  // namespace

// ---- server ----

struct ServicesServer::Impl {
  // Declared before store and http because both are built from it, and members are initialised in
  // the order of declaration.
  ServicesOptions options;
  EventStore store;
  DeadlineServer http;
  // Null when HTTPS was not asked for; Start, Stop and httpsUrl test it.
  std::unique_ptr<DeadlineSslServer> https;
  // One thread for each listening server, joined by Stop.
  std::vector<std::thread> threads;
  // The ports really bound, 0 until Start has bound them.
  int port = 0;
  int tlsPort = 0;

  std::mutex clockMutex;  // the clock is read and moved from the server's threads
  // When set, the clock stands still at this time; when empty, it follows options.localNow. The
  // offset is added in both cases.
  std::optional<std::tm> clockAt;
  std::int64_t clockOffset = 0;

  explicit Impl(ServicesOptions o)
      : options(std::move(o)), store(options.dbFile), http(options.limits) {
    // Filled in before the checks below, which already call it through ClockNow.
    if (!options.localNow) options.localNow = SystemLocalNow;
    clockAt = options.clockAt;
    clockOffset = options.clockOffsetSeconds;
    // The offset is checked first because ClockNow adds it, and an extreme one could overflow the
    // sum.
    auto problem = FindOffsetProblem(static_cast<double>(clockOffset));
    if (!problem) problem = FindClockProblem(ClockNow());
    if (problem) throw ServicesError(*problem + " (choose another --clock or --clock-offset)");
  }

  // Takes the lock itself, so it must not be called by code already holding clockMutex.
  std::tm ClockNow() {
    std::lock_guard lock(clockMutex);
    return AddSeconds(clockAt ? *clockAt : options.localNow(), clockOffset);
  }

  // POST /clock: {"offset": seconds} and/or {"at": "yyyy-MM-dd HH:mm:ss" or null}. "at" holds the
  // clock there (null lets it run again) and, given alone, clears the offset, so the answer is
  // exactly that time; "offset" alone keeps the clock held or running as it was.
  void MoveClock(const httplib::Request& req, httplib::Response& res) {
    // Judged by the connection's own address, so the rule holds also when --host opens the other
    // routes to the network.
    if (!IsLoopbackAddress(req.remote_addr)) {
      res.status = 403;
      res.set_content("the clock can only be moved from this machine (loopback)\n", kTextType);
      return;
    }
    const auto refuse = [&res](const std::string& why) {
      res.status = 400;
      res.set_content("cannot move the clock: " + why +
                          "; expected {\"offset\": whole seconds} and/or {\"at\": " + kClockForm +
                          " or null}\n",
                      kTextType);
    };
    // The last argument turns exceptions off: bad JSON comes back as a discarded value and gets a
    // 400, not the exception handler's 500.
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return refuse("the body is not JSON");
    if (!body.is_object()) return refuse("the body must be a JSON object, got " + Described(body));
    for (const auto& [name, value] : body.items())
      if (name != "offset" && name != "at") return refuse("unexpected member \"" + name + "\"");
    if (body.empty()) return refuse("the body is empty");

    // Held from reading the old values to storing the new ones, so two requests at once cannot mix
    // their changes.
    std::lock_guard lock(clockMutex);
    // Works on copies. The shared values are set only after every check has passed, so a refused
    // request leaves the clock as it was.
    std::optional<std::tm> at = clockAt;
    std::int64_t offset = clockOffset;
    // Handled before "offset" because it clears the offset: {"at": "2024-01-01 00:00:00",
    // "offset": 30} must end as 00:00:30, and the other order would lose the 30.
    if (const auto it = body.find("at"); it != body.end()) {
      if (it->is_null()) {
        at.reset();
      } else if (!it->is_string() || !(at = ParseClockText(it->get<std::string>()))) {
        return refuse("\"at\" is " +
                      (it->is_string() ? "\"" + it->get<std::string>() + "\"" : Described(*it)));
      }
      offset = 0;
    }
    if (const auto it = body.find("offset"); it != body.end()) {
      if (!it->is_number_integer()) return refuse("\"offset\" is " + Described(*it));
      // Checked as a double before narrowing: 18446744073709551615 read as a signed 64-bit number
      // would become -1 and pass.
      if (auto problem = FindOffsetProblem(it->get<double>())) return refuse(*problem);
      offset = it->get<std::int64_t>();
    }
    // Computed here instead of through ClockNow, which would lock the mutex again and would still
    // see the old values.
    const std::tm answer = AddSeconds(at ? *at : options.localNow(), offset);
    if (auto problem = FindClockProblem(answer)) return refuse(*problem);
    clockAt = at;
    clockOffset = offset;
    res.set_content(TimeServiceText(answer), kTextType);
  }

  // Called once per server; the handlers capture this same Impl, so a record sent over HTTPS also
  // shows in the HTTP listing.
  void AddRoutes(httplib::Server& server) {
    server.set_payload_max_length(kMaxRecordBytes);
    // A declared body past the limit is refused from the header at once, rather than read (or
    // waited for) first; a client that asked to continue is told before it sends the body.
    server.set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
      // 100 asks the client to go on and send the body.
      if (!DeclaresTooLargeABody(req)) return 100;
      res.status = 413;
      return 413;
    });
    // Covers clients that send the body without asking first. Handled skips the routes, and the
    // error handler then supplies the text.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      if (!DeclaresTooLargeABody(req)) return httplib::Server::HandlerResponse::Unhandled;
      res.status = 413;
      return httplib::Server::HandlerResponse::Handled;
    });
    // The body of a refused request is left unread: it must not be taken for the next request.
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
      // Also sees the 413 from ReceiveRecord, where part of an oversized body may still be on its
      // way.
      if (res.status != 413) return;
      // set_header adds a line instead of replacing one, so an answer already marked close is left
      // alone.
      if (res.get_header_value("Connection") != "close") {
        res.headers.erase("Keep-Alive");
        res.set_header("Connection", "close");
      }
      // The header only informs the client; this call makes the server's own loop close the
      // connection. It sets a flag of the current thread, and the handler runs on the connection's
      // thread.
      CloseAfterThisAnswer();
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(ExplainError));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
          std::string what = "unknown error";
          // Rethrowing is the way to read the text out of an exception_ptr. Something not derived
          // from std::exception keeps "unknown error".
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            what = e.what();
          } catch (...) {
          }
          // The sender only sees a status; whoever runs the server must see why.
          std::cerr << "rotunda-services: error: " << what << "\n";
          res.status = 500;
          res.set_content(what + "\n", kTextType);
        });
    server.Get("/time.php", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(TimeServiceText(ClockNow()), kTextType);
    });
    server.Post("/clock", [this](const httplib::Request& req, httplib::Response& res) {
      MoveClock(req, res);
    });
    // This form of handler receives the body in pieces, so ReceiveRecord can stop at the limit;
    // for /clock the library has read the body into the request beforehand.
    server.Post(kRecordPath, [this](const httplib::Request&, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
      ReceiveRecord(store, reader, res);
    });
    server.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(EventsArray(store.All()), "application/json");
    });
    server.Get("/remote-settings.json", [this](const httplib::Request&, httplib::Response& res) {
      ServeRemoteSettings(options.remoteSettingsFile, res);
    });
    server.Get("/privacy-policy", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPrivacyPage, "text/html; charset=utf-8");
    });
    // Last: every route above wins over a file of the same name.
    if (!options.webRoot.empty())
      server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        ServeWebFile(options.webRoot, req, res);
      });
  }

  // A template because RaiseListenBacklog belongs to the two deadline servers and not to their
  // common base.
  template <class Server>
  int Bind(Server& server, int wanted, const char* option) {
    // Binding to any port returns the number chosen, while binding to a given port returns only
    // success, so both are brought to one form: the bound port, or -1.
    const int bound = wanted == 0 ? server.bind_to_any_port(options.host)
                                  : (server.bind_to_port(options.host, wanted) ? wanted : -1);
    if (bound <= 0)
      throw ServicesError("cannot listen on " + options.host + " port " + std::to_string(wanted) +
                          " (in use, or not an address of this machine); choose another with " +
                          option + " (0 picks a free port) or --host");
    // The server still works with the shorter queue, so this is a warning and not a failed start.
    if (!server.RaiseListenBacklog())
      std::cerr << "rotunda-services: warning: cannot raise the listen backlog of port " << bound
                << "; it stays at 5\n";
    return bound;
  }

  void Listen(httplib::Server& server) {
    // listen_after_bind blocks until the server is stopped, so it needs a thread of its own.
    threads.emplace_back([&server] { server.listen_after_bind(); });
    // Stop() before the loop runs would be missed and the join would wait for ever.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reached after up to 5000 waits of a millisecond, so about five seconds or a little more.
    // Start catches this and stops what is already running.
    if (!server.is_running()) throw ServicesError("the server did not start listening");
  }
};

ServicesServer::ServicesServer(ServicesOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  const ServicesOptions& o = impl_->options;
  // Without a TLS port, https stays null and the certificate settings are not looked at.
  if (!o.tlsPort) return;
  if (o.certFile.empty() || o.keyFile.empty())
    throw ServicesError(
        "HTTPS needs a certificate and its key: give --cert and --key "
        "(make them with scripts/make-local-ca.sh)");
  impl_->https =
      std::make_unique<DeadlineSslServer>(o.certFile.c_str(), o.keyFile.c_str(), o.limits);
  // The library does not throw on a bad certificate or key; it leaves the server invalid, which
  // has to be asked for.
  if (!impl_->https->is_valid())
    throw ServicesError("cannot use the certificate " + o.certFile.string() + " with the key " +
                        o.keyFile.string() +
                        " (both PEM, the key matching the certificate; make them with "
                        "scripts/make-local-ca.sh)");
}

// Destroying a thread that is not joined ends the process, so the listeners are stopped here even
// if the owner did not do it.
ServicesServer::~ServicesServer() { Stop(); }

void ServicesServer::Start() {
  // A client that hangs up mid-reply must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  Impl& s = *impl_;
  // The routes are in place before listening begins, so the first request already finds them.
  s.AddRoutes(s.http);
  s.port = s.Bind(s.http, s.options.port, "--port");
  if (s.https) {
    s.AddRoutes(*s.https);
    // Both ports are bound before either server listens, so a port in use is reported while no
    // thread is running yet.
    s.tlsPort = s.Bind(*s.https, *s.options.tlsPort, "--tls-port");
  }
  try {
    s.Listen(s.http);
    if (s.https) s.Listen(*s.https);
  } catch (...) {
    // The first server may already be running when the second fails; its thread is joined before
    // the error goes on to the caller.
    Stop();
    throw;
  }
}

void ServicesServer::Stop() {
  // Both servers are told to stop before any join, since each thread returns only when its own
  // server has stopped.
  impl_->http.stop();
  if (impl_->https) impl_->https->stop();
  for (std::thread& t : impl_->threads) t.join();
  // Emptied so that a second call, such as the destructor's after an explicit Stop, has nothing to
  // join.
  impl_->threads.clear();
}

int ServicesServer::port() const { return impl_->port; }
int ServicesServer::tlsPort() const { return impl_->tlsPort; }

std::string ServicesServer::httpUrl() const {
  return "http://" + UrlHost(impl_->options.host) + ":" + std::to_string(impl_->port);
}

std::string ServicesServer::httpsUrl() const {
  // An empty text means no HTTPS; WriteReadyFile then leaves the "https" member out.
  if (!impl_->https) return "";
  return "https://" + UrlHost(impl_->options.host) + ":" + std::to_string(impl_->tlsPort);
}

// ---- ready file ----

void WriteReadyFile(const std::filesystem::path& file, const std::string& httpUrl,
                    const std::string& httpsUrl) {
  // The ordered kind keeps the members as added, so "http" is written first.
  nlohmann::ordered_json ready;
  ready["http"] = httpUrl;
  if (!httpsUrl.empty()) ready["https"] = httpsUrl;
  // Written beside the target and then renamed, so a reader polling for the ready file finds
  // either none or a complete one. The process number keeps two servers from writing the same
  // temporary file.
  std::filesystem::path temp = file;
  temp += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << ready.dump() << "\n";
    // Closed before the test because buffered bytes may reach the disk only now, and a full disk
    // would show up here.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw ServicesError("cannot write the ready file " + temp.string() +
                          " (choose a writable place with --ready-file)");
    }
  }
  std::error_code error;
  // Replaces a ready file left by an earlier run in one step.
  std::filesystem::rename(temp, file, error);
  if (error) {
    std::filesystem::remove(temp, error);
    throw ServicesError("cannot rename " + temp.string() + " to the ready file " + file.string() +
                        " (choose a writable place with --ready-file)");
  }
}

}  // namespace rotunda::services
