// Assembly of the timed rewards in the menu: the daily reward timed by the time service, the
// gift button that counts down six hours on the device clock, and the daily event's window.
#pragma once

#include "runtime/scene.h"
#include "scene/scene_data.h"

namespace rotunda {

class AttributionInitialization;
class Button;
class DailyEvent;
class DailyReward;
class GiftGaining;

struct RewardObjects {
  DailyReward* daily = nullptr;
  Button* dailyButton = nullptr;
  Button* closeDailyPanel = nullptr;
  GiftGaining* gift = nullptr;
  Button* giftButton = nullptr;
  Button* closeGiftPanel = nullptr;
  DailyEvent* event = nullptr;
  SceneObject* eventPanel = nullptr;  // what the event gives, opened by the event's button
  Button* eventPlay = nullptr;        // starts a run with the event's bonus (bound by the scene)
  Button* closeEventPanel = nullptr;
};

// `menu` carries the controls; `backdrop` and `giftPanel` are MainMenu::panels[0] and [5].
// Throws SceneDataError for a bad "dailyReward" or "dailyEvent" entry of `data`.
RewardObjects BuildRewards(Scene& scene, SceneObject* menu, SceneObject* backdrop,
                           SceneObject* giftPanel, const SceneValue& data,
                           AttributionInitialization* attribution);

}  // namespace rotunda
