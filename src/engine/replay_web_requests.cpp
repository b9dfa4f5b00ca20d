/*
 * Numbers web requests in call order and uses that number to pair each one with its answer across
 * recording and playing. Track returns a shared reply and keeps a second pointer to it;
 * BetweenFrames later notes finished replies in the session, or fills waiting ones from it.
 * Pairing ignores URL and body, so a played game must make its requests in the recorded order.
 */
#include "engine/replay_web_requests.h"

#include "engine/replay_session.h"

namespace rotunda {

ReplayWebRequests::ReplayWebRequests(WebRequests& inner, ReplaySession& session)
    : inner_(inner), session_(session) {
  session_.BetweenFrames([this](std::int64_t next) { BetweenFrames(next); });
}

std::shared_ptr<const WebReply> ReplayWebRequests::Get(const std::string& url) {
  // While playing, inner_ is not called; Track ignores the null and makes its own reply.
  return Track(session_.playing() ? nullptr : inner_.Get(url));
}

std::shared_ptr<const WebReply> ReplayWebRequests::Post(const std::string& url,
                                                        const std::string& body,
                                                        const std::vector<WebHeader>& headers) {
  return Track(session_.playing() ? nullptr : inner_.Post(url, body, headers));
}

std::shared_ptr<const WebReply> ReplayWebRequests::Track(std::shared_ptr<const WebReply> reply) {
  const std::uint64_t index = requests_++;
  if (!session_.playing()) {
    recorded_.emplace(index, reply);
    return reply;
  }
  auto played = std::make_shared<WebReply>();
  played_.emplace(index, played);
  return played;
}

void ReplayWebRequests::BetweenFrames(std::int64_t next) {
  if (!session_.playing()) {
    // Replies are filled between frames only, so the ones done now came in for the last frame.
    for (auto it = recorded_.begin(); it != recorded_.end();) {
      const WebReply& reply = *it->second;
      // Replies may finish out of order: request 1 can be noted while request 0 stays for a later
      // frame.
      if (!reply.done) {
        ++it;
        continue;
      }
      ReplayAnswer a;
      a.kind = ReplayAnswer::Kind::Web;
      a.index = it->first;
      a.flag = reply.networkError;
      a.code = reply.status;
      a.text = reply.error;
      a.text2 = reply.body;
      session_.Note(std::move(a));
      it = recorded_.erase(it);
    }
    return;
  }
  const ReplayFrame* frame = session_.played(next);
  // Without a recorded frame, waiting replies stay not done.
  if (!frame) return;
  for (const ReplayAnswer& a : frame->answers) {
    if (a.kind != ReplayAnswer::Kind::Web) continue;
    const auto it = played_.find(a.index);
    if (it == played_.end()) {
      // Indexes start at 0, so index 2 is reported as request 3.
      session_.Diverged("the recorded session had web request " + std::to_string(a.index + 1) +
                        " answered by now, and the game has not made it");
      continue;
    }
    WebReply& reply = *it->second;
    reply.networkError = a.flag;
    reply.status = a.code;
    reply.error = a.text;
    reply.body = a.text2;
    reply.done = true;
    // Drops only this map's pointer; a caller still holding the reply sees the filled values.
    played_.erase(it);
  }
}

}  // namespace rotunda
