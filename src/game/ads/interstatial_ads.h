// InterstatialAds: the interstitial shown half a second after every adDisplayAfter-th launch,
// the open-to-close seconds of each interstitial, and the load of the next one after each close.
// The lose screen's interstitial goes straight to the SDK; its close comes here like any other.
//
// [x] the launch interstitial and the reset of the launch count, every SDK event, the reload
// [x] the reports of a closed interstitial to the three channels
#pragma once

#include <string>

#include "platform/time_span.h"
#include "runtime/scene.h"

namespace rotunda {

class AttributionInitialization;
struct AdError;

class InterstatialAds : public Component {
 public:
  int adDisplayAfter = 0;  // launches whose number is a multiple show one; 0 never
  static std::string INTERSTITIAL_INSTANCE_ID;  // "0"; nothing reads it
  int watchedDuration = 0;  // seconds component of the last interstitial's open-to-close span
  AttributionInitialization* attributionInitialization = nullptr;  // not owned
  TimeSpan startTime;                       // local time of day when the last interstitial opened
  TimeSpan endTime;                         // local time of day when it closed
  static InterstatialAds* interstatialAds;  // the one instance, set at creation

  void Awake() override;
  void Start() override;  // subscribes, then starts ShowAdOnGameStart

  Routine ShowAdOnGameStart();
  TimeSpan GetCurrentTime() const;
  void TriggerCustomEvent();

  void InterstitialAdReadyEvent();
  void InterstitialAdLoadFailedEvent(const AdError& error);
  void InterstitialAdShowSucceededEvent();
  void InterstitialAdShowFailedEvent(const AdError& error);
  void InterstitialAdClickedEvent();
  void InterstitialAdOpenedEvent();
  void InterstitialAdClosedEvent();
  void InterstitialAdRewardedEvent();
};

}  // namespace rotunda
