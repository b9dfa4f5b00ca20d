/*
 * Brings up the ad mediation at launch and keeps the count that decides when a launch interstitial
 * is due. Awake gathers the key and the device id, subscribes to the banner events, starts the
 * SDK, requests ads and then counts the launch. The results stay in static fields, so
 * InterstatialAds can read the launch number without an instance. Later pauses and resumes are
 * forwarded to the SDK.
 */
#include "game/ads/ads_initialization.h"

#include "game/state/saved_state.h"
#include "platform/ad_mediation.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/service_settings.h"

namespace rotunda {

std::string AdsInitialization::uniqueUserId;
std::string AdsInitialization::appKey;
// Stays 0 until Awake has counted the launch. Zero would pass the remainder test in
// InterstatialAds, so the count must be in before that check runs.
int AdsInitialization::numOfGameOpen = 0;

namespace {

// The setting that holds the application key; the SDK says what to do when it is missing.
constexpr const char* kAppKeySetting = "ads.appKey";

// Code 7 with the description "no fill" reads "code 7: no fill".
std::string Describe(const AdError& error) {
  return "code " + std::to_string(error.code) + ": " + error.description;
}

}  // namespace

AdsInitialization::~AdsInitialization() {
  uniqueUserId.clear();
  appKey.clear();
  numOfGameOpen = 0;
}

void AdsInitialization::Awake() {
  AdMediation& ads = *services().adMediation;
  Log& log = *services().log;
  const ServiceSettings* settings = services().settings;
  // A missing settings service and a missing setting both end as empty text, and the start goes on
  // with it.
  appKey = settings ? settings->Text(kAppKeySetting).value_or("") : "";
  uniqueUserId = services().device->UniqueIdentifier();
  log.Info("ads: starting the ad mediation for user " + uniqueUserId);

  ads.SetClientSideCallbacks(true);

  log.Info("ads: advertising id \"" + ads.AdvertiserId() + "\"");
  ads.ValidateIntegration();
  log.Info("ads: plugin engine version \"" + ads.EngineVersion() + "\"");

  // The listeners go in before Start and LoadBanner, so an event raised during either call already
  // has its handler.
  ads.onBannerAdLoadedEvent.AddListener([this] { BannerAdLoadedEvent(); });
  ads.onBannerAdLoadFailedEvent.AddListener(
      [this](const AdError& error) { BannerAdLoadFailedEvent(error); });
  ads.onBannerAdClickedEvent.AddListener([this] { BannerAdClickedEvent(); });
  ads.onBannerAdScreenPresentedEvent.AddListener([this] { BannerAdScreenPresentedEvent(); });
  ads.onBannerAdScreenDismissedEvent.AddListener([this] { BannerAdScreenDismissedEvent(); });
  ads.onBannerAdLeftApplicationEvent.AddListener([this] { BannerAdLeftApplicationEvent(); });

  log.Info("ads: user id set, starting the SDK");
  // The id is given before Start, so the SDK starts with the player already named.
  ads.SetUserId(uniqueUserId);
  ads.Start(appKey);

  // Any value but 1 means ads are on. The banner stays once the SDK has shown it.
  if (saved::Read(*services().preferences, saved::kAdsRemoved) != 1) {
    ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
    // This is the interstitial the launch check looks for; InterstatialAds asks for the next when
    // one closes.
    ads.LoadInterstitial();
  }

  numOfGameOpen = GetNumberofGameOpen();
  log.Info("ads: launch number " + std::to_string(numOfGameOpen));
}

void AdsInitialization::OnApplicationPause(bool paused) {
  services().log->Info(paused ? "ads: application paused" : "ads: application resumed");
  services().adMediation->OnApplicationPause(paused);
}

// Each call counts a launch, because the raised number is written back at once: a stored 4 becomes
// 5 and 5 is returned. Call it once per launch and read numOfGameOpen elsewhere, or the launch ad
// comes early.
int AdsInitialization::GetNumberofGameOpen() {
  Preferences& preferences = *services().preferences;
  const int launches = saved::Read(preferences, saved::kNumberOfGameOpen) + 1;
  preferences.SetInt(saved::kNumberOfGameOpen.name, launches);
  return launches;
}

void AdsInitialization::BannerAdLoadedEvent() { services().log->Info("ads: BannerAdLoadedEvent"); }

void AdsInitialization::BannerAdLoadFailedEvent(const AdError& error) {
  services().log->Warning("ads: BannerAdLoadFailedEvent, " + Describe(error));
}

void AdsInitialization::BannerAdClickedEvent() {
  services().log->Info("ads: BannerAdClickedEvent");
}

void AdsInitialization::BannerAdScreenPresentedEvent() {
  services().log->Info("ads: BannerAdScreenPresentedEvent");
}

void AdsInitialization::BannerAdScreenDismissedEvent() {
  services().log->Info("ads: BannerAdScreenDismissedEvent");
}

void AdsInitialization::BannerAdLeftApplicationEvent() {
  services().log->Info("ads: BannerAdLeftApplicationEvent");
}

}  // namespace rotunda
