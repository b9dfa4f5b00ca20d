// The engine's analytics event tracker: a component that sends one event, configured in the
// scene, each time it is fired. The game's components fire the tracker on their own scene object
// from their TriggerCustomEvent operations, right after updating the fields it reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/scene.h"

namespace rotunda {

// A parameter's value is read when the event fires, not when the scene is assembled, because the
// game sets the figures it reports (room number, a character's name) just before firing.
struct TrackedParameter {
  std::string name;
  std::function<std::string()> value;  // a number as its decimal text
};

// Configured by plain fields that the scene assembly sets: the one event name and its parameters
// cover every tracker the game carries, so no trigger rules or value kinds are modelled.
class AnalyticsEventTracker : public Component {
 public:
  std::string eventName;                     // empty sends nothing
  std::vector<TrackedParameter> parameters;  // sent in this order

  // Sends eventName with every parameter's current value. Nothing comes back; the engine's
  // analytics back end queues and uploads on its own.
  virtual void TriggerEvent() = 0;
};

}  // namespace rotunda
