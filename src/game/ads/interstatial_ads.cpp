/*
 * Shows an interstitial on the launches that are due one, and measures and reports each
 * interstitial that closes. Start subscribes to the SDK and then runs a coroutine that waits,
 * checks readiness and tests the launch number left by AdsInitialization. From there the SDK's
 * events drive the work: opening stores the start time, closing turns it into a duration, reports
 * it and loads the next ad. An opened event has to come before its closed event for the duration
 * to mean anything.
 */
#include "game/ads/interstatial_ads.h"

#include "game/ads/ads_initialization.h"
#include "game/analytics/analytics_events.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/state/saved_state.h"
#include "platform/ad_mediation.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "runtime/analytics_tracker.h"
#include "runtime/routine.h"

namespace rotunda {

std::string InterstatialAds::INTERSTITIAL_INSTANCE_ID = "0";
// Null until Awake runs; a second instance would take the pointer over.
InterstatialAds* InterstatialAds::interstatialAds = nullptr;

namespace {

constexpr float kLaunchAdDelay = 0.5f;  // seconds of game time after the first frame

std::string Describe(const AdError& error) {
  return "code " + std::to_string(error.code) + ": " + error.description;
}

}  // namespace

void InterstatialAds::Awake() { interstatialAds = this; }

void InterstatialAds::Start() {
  AdMediation& ads = *services().adMediation;
  // Subscribing comes before the coroutine, so the launch ad's opened and closed events find their
  // handlers.
  ads.onInterstitialAdReadyEvent.AddListener([this] { InterstitialAdReadyEvent(); });
  ads.onInterstitialAdLoadFailedEvent.AddListener(
      [this](const AdError& error) { InterstitialAdLoadFailedEvent(error); });
  ads.onInterstitialAdShowSucceededEvent.AddListener(
      [this] { InterstitialAdShowSucceededEvent(); });
  ads.onInterstitialAdShowFailedEvent.AddListener(
      [this](const AdError& error) { InterstitialAdShowFailedEvent(error); });
  ads.onInterstitialAdClickedEvent.AddListener([this] { InterstitialAdClickedEvent(); });
  ads.onInterstitialAdOpenedEvent.AddListener([this] { InterstitialAdOpenedEvent(); });
  ads.onInterstitialAdClosedEvent.AddListener([this] { InterstitialAdClosedEvent(); });
  ads.onInterstitialAdRewardedEvent.AddListener([this] { InterstitialAdRewardedEvent(); });
  StartCoroutine(ShowAdOnGameStart());
}

// Not ready after the half second: this launch shows none and the count goes on.
Routine InterstatialAds::ShowAdOnGameStart() {
  // The wait gives the load requested at start-up time to finish before readiness is tested.
  co_await WaitForSeconds{kLaunchAdDelay};
  AdMediation& ads = *services().adMediation;
  if (!ads.IsInterstitialReady()) co_return;
  // With adDisplayAfter 0 the launch number (at least 1) is its own remainder: never shown.
  const int remainder = adDisplayAfter == 0 ? AdsInitialization::numOfGameOpen
                                            : AdsInitialization::numOfGameOpen % adDisplayAfter;
  // With adDisplayAfter 3, launches 1 and 2 leave remainders 1 and 2 and stop here, while launch 3
  // leaves 0 and shows. If no ad was ready on launch 3, the next chance is launch 6.
  if (remainder != 0) co_return;
  ads.ShowInterstitial();
  // Dropping the key restarts the count for the next launch. It happens on the show request,
  // without waiting for the SDK to report success or failure.
  services().preferences->DeleteKey(saved::kNumberOfGameOpen.name);
}

// Gives the time of day without a date, so two readings can be subtracted only within the same
// day.
TimeSpan InterstatialAds::GetCurrentTime() const {
  return TimeSpan::TimeOfDay(services().device->LocalNow());
}

// The tracker is optional: without one on this object the call does nothing.
void InterstatialAds::TriggerCustomEvent() {
  if (auto* tracker = GetComponent<AnalyticsEventTracker>()) tracker->TriggerEvent();
}

void InterstatialAds::InterstitialAdReadyEvent() {}

void InterstatialAds::InterstitialAdLoadFailedEvent(const AdError& error) {
  services().log->Warning("ads: InterstitialAdLoadFailedEvent, " + Describe(error));
}

void InterstatialAds::InterstitialAdShowSucceededEvent() {}

void InterstatialAds::InterstitialAdShowFailedEvent(const AdError& error) {
  services().log->Warning("ads: InterstitialAdShowFailedEvent, " + Describe(error));
}

void InterstatialAds::InterstitialAdClickedEvent() {
  services().log->Info("ads: InterstitialAdClickedEvent");
}

// Overwrites the previous start, so the span belongs to the latest ad opened.
void InterstatialAds::InterstitialAdOpenedEvent() { startTime = GetCurrentTime(); }

void InterstatialAds::InterstitialAdClosedEvent() {
  // Taken before the reports, so their own running time is not counted. Opened at 10:00:05 and
  // closed at 10:00:35 gives 30.
  endTime = GetCurrentTime();
  // The seconds component, not the total: 75 s reads 15, 60 s reads 0.
  watchedDuration = (endTime - startTime).Seconds();
  const std::string duration = std::to_string(watchedDuration);
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::InterstitialAD;
  record.eventParams = {{"Duration", duration}};
  QuillonAnalytics::TriggerEvent(record);
  TriggerCustomEvent();
  // The attribution channel takes the seconds as text, the event analytics below as a number.
  if (attributionInitialization) attributionInitialization->OnWatchInterstitialAd(duration);
  AnalyticsEvents::AnalyticsInterstatialAd(services(), watchedDuration);
  // The next ad is requested at the close, so that it can be ready by the time another show is
  // asked for.
  services().adMediation->LoadInterstitial();
}

void InterstatialAds::InterstitialAdRewardedEvent() {
  services().log->Info("ads: InterstitialAdRewardedEvent");
}

}  // namespace rotunda
