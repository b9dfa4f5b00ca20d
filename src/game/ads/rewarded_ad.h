// RewardedAd: plays a rewarded video when a control asks, and pays the pending placement when the
// SDK reports the video as rewarded: 50 tokens, a video towards a legendary character, a fresh
// card deal, or the continue of a lost run.
// RewardedAdPlace, on each control that offers a video, records that control's placement.
//
// [x] the show on request, the pending placement that survives between videos, every SDK event
// [x] the payments of EarnCoins, UnlockLegendaryCharacter, PickupCard and GameLost; the watched
//     seconds of the last video
// [x] the reports of a reward to the three channels
// [x] a reward whose lose screen or legendary panel no longer shows: a warning, nothing paid
#pragma once

#include <array>
#include <string>

#include "platform/time_span.h"
#include "runtime/scene.h"

namespace rotunda {

class AttributionInitialization;
struct AdError;
struct AdPlacement;

class RewardedAd : public Component {
 public:
  enum class AdPlace { EarnCoins = 0, UnlockLegendaryCharacter = 1, PickupCard = 2, GameLost = 3 };

  static std::string REWARDED_INSTANCE_ID;  // "0"; nothing reads it
  int watchedDuration = 0;  // seconds component of the last video's open-to-reward span
  AttributionInitialization* attributionInitialization = nullptr;  // not owned
  static AdPlace adPlace;         // the placement the next reward pays; never cleared
  int userTotalCredits = 0;       // nothing reads or writes it
  TimeSpan startTime;             // local time of day when the last video opened
  TimeSpan endTime;               // local time of day when the last reward arrived
  static RewardedAd* rewardedAd;  // the one instance, set at creation

  // Payments made, by placement, for the run report.
  std::array<int, 4> rewardsPaid{};

  void Awake() override;
  void Start() override;  // subscribes to the SDK's rewarded-video events

  void ShowRewardedAd();
  TimeSpan GetCurrentTime() const;
  void TriggerCustomEvent();

  void RewardedVideoAvailabilityChangedEvent(bool available);
  void RewardedVideoAdOpenedEvent();
  void RewardedVideoAdClosedEvent();
  void RewardedVideoAdStartedEvent();
  void RewardedVideoAdEndedEvent();
  void RewardedVideoAdRewardedEvent(const AdPlacement& placement);
  void RewardedVideoAdShowFailedEvent(const AdError& error);
  void RewardedVideoAdClickedEvent(const AdPlacement& placement);

 private:
  void Pay(AdPlace place);
};

class RewardedAdPlace : public Component {
 public:
  RewardedAd::AdPlace adPlace = RewardedAd::AdPlace::EarnCoins;

  void SetAdPlace();
};

}  // namespace rotunda
