#include "web/fetch_web_requests.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rotunda {

struct FetchWebRequests::Ended {
  std::shared_ptr<WebReply> reply;
  bool networkError = false;
  std::string error;
  int status = 0;
  std::string body;
};

struct FetchWebRequests::Queue {
  std::size_t maxBodyBytes = 0;
  std::size_t started = 0;  // requests handed to the browser and not yet ended
  std::deque<Ended> ended;
};

namespace {

// One request in the browser's hands. Owns what the browser reads while it sends, and reaches the
// queue only while the FetchWebRequests that started it lives.
struct Pending {
  std::weak_ptr<FetchWebRequests::Queue> queue;
  std::shared_ptr<WebReply> reply;
  std::string url;
  std::string body;
  std::vector<std::string> headerTexts;
  std::vector<const char*> headers;  // name, value, ..., null
};

void Finished(emscripten_fetch_t* fetch) {
  auto* pending = static_cast<Pending*>(fetch->userData);
  if (auto queue = pending->queue.lock()) {
    --queue->started;
    FetchWebRequests::Ended ended;
    ended.reply = pending->reply;
    if (fetch->status == 0) {
      ended.networkError = true;
      ended.error = "the browser could not reach " + pending->url +
                    " (offline, refused, blocked or timed out)";
    } else if (fetch->numBytes > queue->maxBodyBytes) {
      ended.networkError = true;
      ended.error = "the reply of " + pending->url + " is longer than " +
                    std::to_string(queue->maxBodyBytes) + " bytes";
    } else {
      ended.status = fetch->status;
      if (fetch->data) ended.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    }
    queue->ended.push_back(std::move(ended));
  }
  delete pending;
  emscripten_fetch_close(fetch);
}

// What the page fetched before the program started (see the page's start-up script): -1 when it
// fetched nothing for `url`, 0 after a network error, else the HTTP status.
// clang-format off: JavaScript
EM_JS(int, rotunda_prefetched_status, (const char* url), {
  const got = (Module.rotundaPrefetched || {})[UTF8ToString(url)];
  if (!got) return -1;
  return got.error != undefined ? 0 : got.status;
});
// clang-format on

// The body (`part` 0) or the error text (`part` 1) of that reply, malloc'd; the caller frees it.
// clang-format off: JavaScript
EM_JS(char*, rotunda_prefetched_text, (const char* url, int part), {
  const got = (Module.rotundaPrefetched || {})[UTF8ToString(url)] || {};
  const text = (part == 0 ? got.body : got.error) || "";
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
// clang-format on

std::string PrefetchedText(const std::string& url, int part) {
  char* text = rotunda_prefetched_text(url.c_str(), part);
  std::string copy(text);
  std::free(text);
  return copy;
}

}  // namespace

WebRequestOptions WebRequestOptionsFrom(const ServiceSettings& settings) {
  WebRequestOptions options;
  const double timeout = settings.Number("web.timeout", options.timeoutSeconds);
  if (!(timeout > 0.0))
    throw SettingsError("setting \"web.timeout\" is " + std::to_string(timeout) +
                        "; expected a positive number of seconds, such as 10");
  options.timeoutSeconds = timeout;
  return options;
}

// The browser's console already shows every failed request, so nothing is logged here.
FetchWebRequests::FetchWebRequests(WebRequestOptions options, Log& /*log*/)
    : options_(options), queue_(std::make_shared<Queue>()) {
  queue_->maxBodyBytes = options_.maxBodyBytes;
}

FetchWebRequests::~FetchWebRequests() = default;

std::shared_ptr<const WebReply> FetchWebRequests::Get(const std::string& url) {
  return Start("GET", url, nullptr, {});
}

std::shared_ptr<const WebReply> FetchWebRequests::Post(const std::string& url,
                                                       const std::string& body,
                                                       const std::vector<WebHeader>& headers) {
  return Start("POST", url, &body, headers);
}

std::shared_ptr<const WebReply> FetchWebRequests::Start(const char* method, const std::string& url,
                                                        const std::string* body,
                                                        const std::vector<WebHeader>& headers) {
  auto reply = std::make_shared<WebReply>();
  auto* pending = new Pending{queue_, reply, url, body ? *body : std::string{}, {}, {}};
  for (const WebHeader& header : headers) {
    pending->headerTexts.push_back(header.name);
    pending->headerTexts.push_back(header.value);
  }
  for (const std::string& text : pending->headerTexts) pending->headers.push_back(text.c_str());
  pending->headers.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, method, sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned long>(std::ceil(options_.timeoutSeconds * 1000.0));
  attr.requestHeaders = pending->headers.data();
  if (body) {
    attr.requestData = pending->body.data();
    attr.requestDataSize = pending->body.size();
  }
  attr.userData = pending;
  attr.onsuccess = Finished;
  attr.onerror = Finished;
  ++queue_->started;
  // The browser calls back from its own event loop, never inside this call.
  emscripten_fetch(&attr, url.c_str());
  return reply;
}

void FetchWebRequests::Pump() {
  while (!queue_->ended.empty()) {
    Ended ended = std::move(queue_->ended.front());
    queue_->ended.pop_front();
    WebReply& reply = *ended.reply;
    reply.networkError = ended.networkError;
    reply.error = std::move(ended.error);
    reply.status = ended.status;
    reply.body = std::move(ended.body);
    reply.done = true;
  }
}

std::shared_ptr<const WebReply> FetchWebRequests::GetAndWait(const std::string& url,
                                                             double /*timeoutSeconds*/) {
  auto reply = std::make_shared<WebReply>();
  reply->done = true;
  const int status = rotunda_prefetched_status(url.c_str());
  if (status < 0) {
    reply->networkError = true;
    reply->error = "the page did not fetch " + url + " before the start";
  } else if (status == 0) {
    reply->networkError = true;
    reply->error = PrefetchedText(url, 1);
  } else {
    reply->status = status;
    reply->body = PrefetchedText(url, 0);
  }
  return reply;
}

std::size_t FetchWebRequests::inFlight() const { return queue_->started + queue_->ended.size(); }

}  // namespace rotunda
