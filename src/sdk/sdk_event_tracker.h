// The engine's analytics event tracker over the event-analytics SDK: each time it fires, its one
// configured event goes to the SDK with every parameter's current value as text.
//
// [x] the event name and the parameters in their order, values read when it fires
// [x] an empty event name, or a program without the SDK, sends nothing
// [ ] trigger rules or value kinds other than text (none of the game's trackers needs them)
#pragma once

#include "runtime/analytics_tracker.h"

namespace rotunda {

class SdkEventTracker : public AnalyticsEventTracker {
 public:
  void TriggerEvent() override;
};

}  // namespace rotunda
