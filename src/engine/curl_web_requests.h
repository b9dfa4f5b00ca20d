// Web requests over libcurl's multi interface, moved on once per frame by the engine, so a frame
// never waits on the network.
//
// [x] GET and POST with headers in their order, several transfers in flight, any reply order
// [x] TLS peer and host name verified on every request; an extra CA file for local services
// [x] https:// to any host, plain http:// only to this machine (a request elsewhere ends as a
//     network error saying so), whichever channel asks
// [x] a time-out on every request and a shorter one to connect; a cap on the reply's size
// [x] the certificate authorities read once, on a thread of their own at the first https
//     request, and shared by every TLS connection: an https transfer waits for them outside any
//     frame, and no handshake reads a bundle
// [x] a warning at start when libcurl looks names up synchronously (that would stall a frame)
// [x] a Pump costs by the sockets with news, not by the transfers in flight (epoll, libcurl's
//     socket interface), and looks at most once a millisecond
// [x] a Pump's work has a budget: a reply still pouring in past it is paused, its bytes kept by
//     libcurl, and goes on at the next Pump, so a fast, long reply never holds up a frame
// [x] one blocking GET for the start-up fetch, before the first frame
// [x] libcurl loaded at the first request, not at the start: a session that makes none never
//     maps it or starts OpenSSL; without it, every request ends as a network error saying why
// [ ] retries, redirects, cancelling, cookies, protocols other than http and https
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/log.h"
#include "platform/service_settings.h"
#include "platform/web_requests.h"

namespace rotunda {

class CurlLibrary;

struct WebRequestOptions {
  double timeoutSeconds = 10.0;        // a whole transfer, from its start to its last byte
  double connectTimeoutSeconds = 3.0;  // to connect, the TLS handshake included; at most the above
  std::filesystem::path caFile;        // PEM certificates trusted besides the system's; empty: none
  std::size_t maxBodyBytes = 8u << 20;   // a longer reply ends its transfer as a network error
  std::string library = "libcurl.so.4";  // the libcurl loaded at the first request
};

// The options from "web.timeout" (seconds) and "web.caFile". Throws SettingsError for a time-out
// that is not a positive number or a CA file that does not exist.
WebRequestOptions WebRequestOptionsFrom(const ServiceSettings& settings);

class CurlWebRequests : public WebRequests {
 public:
  // Loads and starts libcurl for the process, once; never undone. The first request does it too;
  // a program that forks workers that make requests calls it first so that no worker pays for it.
  // A library that cannot be loaded is left for the requests to report.
  static void StartLibrary();

  // Loads nothing yet: libcurl is loaded at the first request. When it cannot be, that request
  // and every later one end as network errors naming the library and why, said once in the log.
  CurlWebRequests(WebRequestOptions options, Log& log);
  // Abandons the transfers still in flight; their replies stay not done.
  ~CurlWebRequests() override;
  CurlWebRequests(const CurlWebRequests&) = delete;
  CurlWebRequests& operator=(const CurlWebRequests&) = delete;

  std::shared_ptr<const WebReply> Get(const std::string& url) override;
  std::shared_ptr<const WebReply> Post(const std::string& url, const std::string& body,
                                       const std::vector<WebHeader>& headers) override;

  // Once per frame: moves every transfer on as far as it can go without waiting and fills in the
  // replies of those that ended. Within a millisecond of the last look it only reads the clock.
  void Pump();
  // Blocks until the reply is done, at most `timeoutSeconds` (then it is a network error). Only
  // for the start-up fetch before the first frame; other transfers move on meanwhile.
  std::shared_ptr<const WebReply> GetAndWait(const std::string& url, double timeoutSeconds);

  std::size_t inFlight() const {
    return transfers_.size() + failedAtStart_.size() + waitingForAuthorities_.size();
  }
  const WebRequestOptions& options() const { return options_; }
  // Whether a request has loaded libcurl (and it could be).
  bool libraryLoaded() const { return curl_ != nullptr; }

 private:
  struct Transfer;
  class Authorities;  // the trusted certificates, read on a thread of their own

  std::shared_ptr<const WebReply> Start(const std::string& url, const std::string* body,
                                        const std::vector<WebHeader>& headers,
                                        double timeoutSeconds);
  // Loads libcurl and sets up the multi handle at the first request; false, with problem_ saying
  // why, when it cannot.
  bool Begin();
  void EndFailedStarts();
  // Starts the https transfers that waited for the certificates once those are read; with
  // `wait`, waits for them (only before the first frame).
  void StartWaiting(bool wait);
  void Add(std::unique_ptr<Transfer> transfer);
  // Hands libcurl its ready sockets and due timer, then fills in the replies of ended transfers.
  void MoveTransfers();
  void Finish(void* easy, int result);
  // libcurl's word on a socket: wait for reading, writing, both, or no longer (CURL_POLL_*).
  void WatchSocket(int socket, int what);

  // A request that could not start, and the reason; it ends at the next Pump.
  struct Failed {
    std::shared_ptr<WebReply> reply;
    std::string error;
  };

  WebRequestOptions options_;
  Log* log_;                           // not owned; outlives this
  const CurlLibrary* curl_ = nullptr;  // not owned; kept for the process; set by Begin
  bool begun_ = false;
  std::string problem_;  // why Begin failed; every request's error after it
  std::unique_ptr<Authorities> authorities_;
  std::vector<std::unique_ptr<Transfer>> waitingForAuthorities_;  // https, before they are read
  void* multi_ = nullptr;                                         // CURLM; owned
  int epoll_ = -1;  // owned; the sockets libcurl waits on
  std::optional<std::chrono::steady_clock::time_point> timerDue_;  // libcurl's next timer
  std::chrono::steady_clock::time_point nextLook_;  // a Pump before it leaves the sockets be
  // A reply's bytes that arrive past it pause their transfer until the next look.
  std::chrono::steady_clock::time_point workDue_;
  std::vector<void*> paused_;  // CURL handles paused for the budget, to go on at the next look
  std::unordered_map<void*, std::unique_ptr<Transfer>> transfers_;  // by their CURL handle
  std::vector<Failed> failedAtStart_;
};

}  // namespace rotunda
