// The event-analytics SDK: named events with named parameters of text, 32-bit integers or 64-bit
// floats. The SDK batches and sends on its own; nothing comes back to the game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rotunda {

struct AnalyticsParameter {
  std::string name;
  std::variant<std::string, std::int32_t, double> value;
};

class EventAnalytics {
 public:
  virtual ~EventAnalytics() = default;

  // The SDK's predefined names, for the events and parameters it gives a meaning of its own.
  static constexpr std::string_view kEventAppOpen = "app_open";
  static constexpr std::string_view kEventEcommercePurchase = "ecommerce_purchase";
  static constexpr std::string_view kParameterCurrency = "currency";
  static constexpr std::string_view kParameterValue = "value";

  // Parameters go in the order given; an event may have none.
  virtual void LogEvent(std::string_view name,
                        const std::vector<AnalyticsParameter>& parameters) = 0;
};

}  // namespace rotunda
