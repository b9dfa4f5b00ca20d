// Web requests through a session's replay: recording, each reply is noted in the frame that first
// saw it; playing, no request leaves the machine and each gets the recorded reply in its frame.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/web_requests.h"

namespace rotunda {

class ReplaySession;

class ReplayWebRequests : public WebRequests {
 public:
  // `inner` (used only when recording) and `session` are not owned and outlive this.
  ReplayWebRequests(WebRequests& inner, ReplaySession& session);

  std::shared_ptr<const WebReply> Get(const std::string& url) override;
  std::shared_ptr<const WebReply> Post(const std::string& url, const std::string& body,
                                       const std::vector<WebHeader>& headers) override;

 private:
  std::shared_ptr<const WebReply> Track(std::shared_ptr<const WebReply> reply);
  void BetweenFrames(std::int64_t next);

  WebRequests& inner_;
  ReplaySession& session_;
  std::uint64_t requests_ = 0;  // in the order the game made them
  // Recording: replies not yet done. Playing: replies not yet given.
  std::map<std::uint64_t, std::shared_ptr<const WebReply>> recorded_;
  std::map<std::uint64_t, std::shared_ptr<WebReply>> played_;
};

}  // namespace rotunda
