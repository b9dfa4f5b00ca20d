// Web requests for tests: every request is recorded and stays in flight until the test answers
// or fails it, as the engine would between two frames.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/web_requests.h"

namespace rotunda {

class FakeWebRequests : public WebRequests {
 public:
  struct Request {
    std::string method;  // "GET" or "POST"
    std::string url;
    std::string body;
    std::vector<WebHeader> headers;
    std::shared_ptr<WebReply> reply;  // shared with the caller; done once answered or failed
  };

  std::vector<Request> requests;  // in the order made

  std::shared_ptr<const WebReply> Get(const std::string& url) override {
    return Record("GET", url, "", {});
  }
  std::shared_ptr<const WebReply> Post(const std::string& url, const std::string& body,
                                       const std::vector<WebHeader>& headers) override {
    return Record("POST", url, body, headers);
  }

  // The server answered request `index` with `body` and `status`.
  void Answer(std::size_t index, std::string body, int status = 200) {
    WebReply& reply = *requests.at(index).reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.done = true;
  }
  // Request `index` ended without an answer.
  void Fail(std::size_t index, std::string error) {
    WebReply& reply = *requests.at(index).reply;
    reply.networkError = true;
    reply.error = std::move(error);
    reply.done = true;
  }

 private:
  std::shared_ptr<const WebReply> Record(std::string method, const std::string& url,
                                         const std::string& body,
                                         const std::vector<WebHeader>& headers) {
    auto reply = std::make_shared<WebReply>();
    requests.push_back({std::move(method), url, body, headers, reply});
    return reply;
  }
};

}  // namespace rotunda
