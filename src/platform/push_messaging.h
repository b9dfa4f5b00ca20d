// The push-messaging SDK. The game only listens for the registration token it hands out, which
// the attribution SDK uses to measure uninstalls.
#pragma once

#include <string>

#include "platform/events.h"

namespace rotunda {

// Nothing to call: the SDK starts with the application and raises its event on the main thread.
class PushMessaging {
 public:
  virtual ~PushMessaging() = default;

  // Raised with the token text each time the SDK receives a new registration token (at the first
  // start and whenever it renews it). Only the text travels: it is all the handler reads.
  Event<const std::string&> onTokenReceived;
};

}  // namespace rotunda
