// The install-attribution SDK: ties installs and in-app events to advertising campaigns. The game
// configures and starts it once, then sends named events with text parameters; nothing comes back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rotunda {

// One entry of an event's parameter map. The map is a list here so that the order in which the
// game fills it is kept (no event repeats a key).
struct AttributionParameter {
  std::string key;    // "af_revenue"
  std::string value;  // numbers as decimal text
};

class Attribution {
 public:
  virtual ~Attribution() = default;

  // --- Start-up, in the order the game calls these --------------------------------------------
  // The developer key: 22 letters and digits identifying the game's account (a setting).
  virtual void SetDeveloperKey(std::string_view developerKey) = 0;
  virtual void SetCustomerUserId(std::string_view userId) = 0;  // the player's identity string
  virtual void SetAppId(std::string_view appId) = 0;            // the application's package id
  // `callbackObjectName`: the scene object that carries the SDK's callback receiver.
  virtual void Start(std::string_view developerKey, std::string_view callbackObjectName) = 0;

  // The push-messaging registration token, for the SDK's uninstall measurement.
  virtual void SetUninstallToken(std::string_view token) = 0;
  // Queues one event; the SDK batches and sends on its own and never reports back.
  virtual void SendEvent(std::string_view name,
                         const std::vector<AttributionParameter>& parameters) = 0;
};

}  // namespace rotunda
