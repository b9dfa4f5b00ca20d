// Web requests: an HTTP GET (the time service) and a POST with headers (the analytics upload).
// A request runs in the background; a timed routine waits for its reply across frames:
//
//   auto reply = services().webRequests->Get(url);
//   WaitUntil answered{[reply] { return reply->done; }};
//   co_await answered;
//
// (A named awaiter: GCC 12 destroys a temporary one twice when the routine is dropped mid-wait.)
//
// There is no JSON writer here on purpose: the one JSON body the game sends (the analytics
// record) has a fixed member order and number-versus-text rules that are the game's own external
// format, and without reflection a record has to list its members in order anyway. The analytics
// code writes that compact text itself with standard escaping, where its tests pin it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace rotunda {

struct WebHeader {
  std::string name;   // "Content-Type"
  std::string value;  // "application/json"
};

// Filled in by the engine on the main thread, between frames, once the transfer has ended; never
// inside Get or Post. Every request ends (the engine's default time-out applies) and is neither
// retried nor cancelled.
struct WebReply {
  bool done = false;          // the transfer has ended, answered or failed
  bool networkError = false;  // no connection, name resolution, connection reset or time-out
  std::string error;          // the failure's text when networkError; empty otherwise
  int status = 0;             // the HTTP status of an answer (200, 500); 0 after a network error
  // The reply body as received, whatever the HTTP status (an error page counts as an answer);
  // empty after a network error.
  std::string body;
};

class WebRequests {
 public:
  virtual ~WebRequests() = default;

  virtual std::shared_ptr<const WebReply> Get(const std::string& url) = 0;
  // Sends `body` (UTF-8 bytes, as given) with `headers` added to the request, in their order.
  // Several requests may be in flight at once; their replies come in any order.
  virtual std::shared_ptr<const WebReply> Post(const std::string& url, const std::string& body,
                                               const std::vector<WebHeader>& headers) = 0;
};

}  // namespace rotunda
