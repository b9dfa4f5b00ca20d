// Web requests through the browser (emscripten's fetch), handed to the game once per frame by the
// engine, so a frame never waits on the network. TLS, proxies and the connection pool are the
// browser's.
//
// [x] GET and POST with headers in their order, several in flight, any reply order
// [x] a time-out on every request ("web.timeout"); a cap on the reply's size
// [x] the start-up fetch answered from what the page fetched before the program started, since
//     the browser's main thread cannot wait
// [ ] retries, cancelling; cookies and redirects are the browser's
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/service_settings.h"
#include "platform/web_requests.h"

namespace rotunda {

struct WebRequestOptions {
  double timeoutSeconds = 10.0;         // a whole transfer, from its start to its last byte
  std::size_t maxBodyBytes = 8u << 20;  // a longer reply is a network error
};

// The options from "web.timeout" (seconds). Throws SettingsError for a time-out that is not a
// positive number. "web.caFile" means nothing here: the browser decides whom it trusts.
WebRequestOptions WebRequestOptionsFrom(const ServiceSettings& settings);

class FetchWebRequests : public WebRequests {
 public:
  FetchWebRequests(WebRequestOptions options, Log& log);
  // Requests still in flight end unseen: their replies stay not done.
  ~FetchWebRequests() override;
  FetchWebRequests(const FetchWebRequests&) = delete;
  FetchWebRequests& operator=(const FetchWebRequests&) = delete;

  std::shared_ptr<const WebReply> Get(const std::string& url) override;
  std::shared_ptr<const WebReply> Post(const std::string& url, const std::string& body,
                                       const std::vector<WebHeader>& headers) override;

  // Once per frame: fills in the replies of the requests that ended since the last call.
  void Pump();
  // The reply the page fetched for `url` before the program started (the page waits at most its
  // own time-out); a network error when it fetched none. Never waits.
  std::shared_ptr<const WebReply> GetAndWait(const std::string& url, double timeoutSeconds);

  std::size_t inFlight() const;
  const WebRequestOptions& options() const { return options_; }

  struct Ended;  // a request's outcome, waiting for the next Pump
  struct Queue;  // shared with the browser's callbacks, which may outlive this object

 private:
  std::shared_ptr<const WebReply> Start(const char* method, const std::string& url,
                                        const std::string* body,
                                        const std::vector<WebHeader>& headers);

  WebRequestOptions options_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace rotunda
