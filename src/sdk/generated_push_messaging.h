// The push-messaging SDK as our stand-in: a few frames after start-up it hands out one generated
// registration token, on the main thread, as the real SDK does once it has registered.
//
// [x] one token of 64 lower-case hexadecimal digits, the same for the same seed
// [x] delivered on the kFramesBeforeToken-th frame, once, through onTokenReceived
// [x] a component that advances it every frame (Attach), or Advance called by hand
// [ ] token renewal, messages, notification permission
#pragma once

#include <cstdint>
#include <string>

#include "platform/push_messaging.h"

namespace rotunda {

class Log;
class Scene;

class GeneratedPushMessaging : public PushMessaging {
 public:
  // Late enough that every component has had its Start and subscribed.
  static constexpr int kFramesBeforeToken = 3;

  // `seed`: the engine's seed; the token is drawn from a source of its own. `log` must outlive
  // the SDK.
  GeneratedPushMessaging(std::uint64_t seed, Log& log);

  // Makes an object named "Push Messaging" in `scene` whose component advances the SDK every
  // frame. Called once by the program's assembly; the SDK must outlive the scene's frames.
  void Attach(Scene& scene);
  // One frame: raises onTokenReceived on the kFramesBeforeToken-th call, never again.
  void Advance();

  const std::string& token() const { return token_; }  // made at construction
  bool delivered() const { return delivered_; }

 private:
  Log& log_;  // not owned
  std::string token_;
  int frames_ = 0;
  bool delivered_ = false;
};

}  // namespace rotunda
