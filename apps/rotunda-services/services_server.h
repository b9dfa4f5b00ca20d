// rotunda-services: the game's servers in one local program, for play and tests on one machine.
// It stands in for the analytics endpoint, the time service, the remote-settings service and the
// privacy-policy page, over HTTP and (with a certificate) HTTPS.
//
// [x] POST /default/QuillonAnalytics: the record's shape checked (400 says what is wrong), bodies
//     over 64 KB refused (413, chunked uploads too), good bodies kept byte for byte in SQLite
// [x] GET /events (the kept bodies, oldest first), /time.php, /remote-settings.json,
//     /privacy-policy
// [x] loopback unless told otherwise; port 0 picks a free port; the server's clock can be injected
// [x] the time service's clock held at a date and time or moved by an offset, at start-up or by
//     POST /clock from this machine (the answer is the new time)
// [x] SQL through prepared statements only: a record's text never becomes SQL
// [x] slow clients: a thread per connection and a deadline for each request (deadline_server.h),
//     so clients that drip their headers do not starve the others; a listen backlog of 1024
// [x] a declared Content-Length past 64 KB answered 413 from the header, before any body
// [x] a record with a member twice, or an EventType outside the event kinds, refused (400)
// [ ] authentication, [ ] deleting records, [ ] client certificates, [ ] more than one store
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "deadline_server.h"

namespace rotunda::services {

// A start-up fault: the text names the file, port or option and what would mend it.
class ServicesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxRecordBytes = 64 * 1024;  // bodies past this are refused (413)

struct ServicesOptions {
  std::string host = "127.0.0.1";  // loopback: no other machine reaches the services
  int port = 0;                    // HTTP; 0 picks a free port
  std::optional<int> tlsPort;      // HTTPS when set (0 picks a free port); needs certFile, keyFile
  std::filesystem::path certFile;  // PEM server certificate, for tlsPort
  std::filesystem::path keyFile;   // PEM private key of certFile
  std::filesystem::path dbFile;    // SQLite file of the received records; made when missing
  std::filesystem::path remoteSettingsFile;  // served at /remote-settings.json; empty: 404
  std::filesystem::path webRoot;  // the browser build's files, served at /; empty: none
  std::function<std::tm()> localNow;  // the server's local date and time; empty: the system clock
  // The time service's clock: held at clockAt when set (it does not run), otherwise localNow;
  // either moved by clockOffsetSeconds. Its answer must keep a four-digit year.
  std::optional<std::tm> clockAt;
  std::int64_t clockOffsetSeconds = 0;  // seconds, negative moves it back
  ConnectionLimits limits;              // per-connection threads and deadlines, for both ports
};

// What is wrong with an analytics record body, in one sentence; none when it has the record's
// shape (a JSON object with exactly the eight members, each of its kind, none twice, and an
// EventType that is one of the event kinds 0 to 13).
std::optional<std::string> FindRecordProblem(std::string_view body);

// "yyyy-MM-dd/HH:mm:ss", the time service's reply.
std::string TimeServiceText(const std::tm& local);

// "yyyy-MM-dd HH:mm:ss" (the form of --clock and of POST /clock's "at") as a date and time; none
// when the text has another form or names no such day or time of day.
std::optional<std::tm> ParseClockText(std::string_view text);

// `local` moved by `seconds` on the calendar: days, months and years carry over; no daylight
// saving applies, so a test clock moves by exactly that much.
std::tm AddSeconds(const std::tm& local, std::int64_t seconds);

// Whether a peer's address is this machine's loopback: 127.0.0.0/8, ::1 or ::ffff:127.x.x.x.
bool IsLoopbackAddress(std::string_view address);

// The received records, in one SQLite file. Safe to call from several threads.
class EventStore {
 public:
  // Opens or makes the file; throws ServicesError naming the file when it cannot be used.
  explicit EventStore(const std::filesystem::path& file);
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  // Keeps the body exactly as given; throws ServicesError when the write fails.
  void Add(std::string_view body);
  // Every kept body, oldest first.
  std::vector<std::string> All() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class ServicesServer {
 public:
  // Opens the store and loads the certificate; throws ServicesError when either is unusable.
  explicit ServicesServer(ServicesOptions options);
  ~ServicesServer();  // stops
  ServicesServer(const ServicesServer&) = delete;
  ServicesServer& operator=(const ServicesServer&) = delete;

  // Binds the ports and answers on background threads until Stop; throws ServicesError when a
  // port cannot be bound.
  void Start();
  // Closes the ports and waits for the listening threads; safe to call twice.
  void Stop();

  int port() const;              // the bound HTTP port, after Start
  int tlsPort() const;           // the bound HTTPS port, after Start; 0 without HTTPS
  std::string httpUrl() const;   // "http://127.0.0.1:P"
  std::string httpsUrl() const;  // "https://127.0.0.1:P2"; empty without HTTPS

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes {"http": ..., "https": ...} to `file` through a temporary name and a rename, so a reader
// never sees half of it; "https" is left out when empty. Throws ServicesError when it cannot.
void WriteReadyFile(const std::filesystem::path& file, const std::string& httpUrl,
                    const std::string& httpsUrl);

}  // namespace rotunda::services
