// AnalyticsEvents: the game's moments as events of the event-analytics SDK, each a fixed name
// with named parameters of text, 32-bit integers or 64-bit floats, in a fixed order. The app-open
// event goes out before the component's first frame.
//
// [x] every event of the table, with the SDK's predefined names for app open and purchase
// [x] the static operations take the caller's services, so they need no instance in the scene
// [ ] anything back from the SDK: it answers nothing
#pragma once

#include <string_view>

#include "runtime/scene.h"

namespace rotunda {

class AnalyticsEvents : public Component {
 public:
  void Start() override;  // AnalyticsAppOpen

  void AnalyticsAppOpen();
  // price: the text of the label that shows the price; sent as both currency and value.
  void AnalyticsPurchase(std::string_view price);

  // Each sends nothing when `services` has no event-analytics SDK.
  static void AnalyticsRewardClaim(const Services& services, std::string_view value);
  static void AnalyticsGameRated(const Services& services, float stars);
  static void AnalyticsCharacterUnlock(const Services& services, std::string_view id);
  static void AnalyticsGameLose(const Services& services, std::string_view roomNum,
                                std::string_view passedBosses, std::string_view recievedRewards);
  static void AnalyticsGameWin(const Services& services, std::string_view roomNum,
                               std::string_view passedBosses, std::string_view recievedRewards);
  static void AnalyticsRewardedAd(const Services& services, int duration);      // seconds
  static void AnalyticsInterstatialAd(const Services& services, int duration);  // seconds
};

}  // namespace rotunda
