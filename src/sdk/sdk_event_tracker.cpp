/*
 * Sends one named event per trigger, calling each parameter's value function at that moment; a
 * parameter without a function goes out as empty text.
 */
#include "sdk/sdk_event_tracker.h"

#include <vector>

#include "platform/event_analytics.h"

namespace rotunda {

void SdkEventTracker::TriggerEvent() {
  EventAnalytics* sdk = services().eventAnalytics;
  if (eventName.empty() || !sdk) return;
  std::vector<AnalyticsParameter> values;
  values.reserve(parameters.size());
  for (const TrackedParameter& p : parameters)
    values.push_back({p.name, p.value ? p.value() : std::string()});
  sdk->LogEvent(eventName, values);
}

}  // namespace rotunda
