// The ad-mediation SDK: started once per launch with the application key, it shows a bottom
// banner by itself once loaded, and interstitials and rewarded videos on request. The game learns
// how each ad went only through the events below.
//
// Sections: data · AdMediation (start-up, banner, interstitial, rewarded video)
#pragma once

#include <string>
#include <string_view>

#include "platform/events.h"

namespace rotunda {

// Why a load or a show failed; the game only logs both fields.
struct AdError {
  int code = 0;  // the SDK's error code
  std::string description;
};

// The placement record of a rewarded video. The game pays by its own pending placement and reads
// only rewardName (for a trace line).
struct AdPlacement {
  std::string placementName;
  std::string rewardName;
  int rewardAmount = 0;
};

// The banner's size: the SDK's smart size, whose dimensions it chooses for the device.
enum class BannerSize { Smart };
enum class BannerPosition { Bottom };

// Events are raised on the main thread, in a frame after the call that caused them, never inside
// it: a caller may set up what a handler needs (the rewarded placement) right after a Show call.
class AdMediation {
 public:
  virtual ~AdMediation() = default;

  // --- Start-up, in the order the game calls these --------------------------------------------
  // On: rewards are reported to the game on the device (the rewarded event below).
  virtual void SetClientSideCallbacks(bool on) = 0;
  virtual std::string AdvertiserId() const = 0;  // for a trace line; empty when unknown
  // The SDK's own integration diagnostic; it only writes to the log.
  virtual void ValidateIntegration() = 0;
  virtual std::string EngineVersion() const = 0;  // the engine version the plugin reports
  virtual void SetUserId(std::string_view userId) = 0;
  // Starts the SDK for the application `appKey` (8 lower-case hexadecimal characters).
  virtual void Start(std::string_view appKey) = 0;
  // Forwards the application's pause (true) and resume (false).
  virtual void OnApplicationPause(bool paused) = 0;

  // --- Banner ---------------------------------------------------------------------------------
  // The SDK shows the banner once it has loaded and keeps it; there is no hide or destroy.
  virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;

  Event<> onBannerAdLoadedEvent;
  Event<const AdError&> onBannerAdLoadFailedEvent;  // no new load follows by itself
  Event<> onBannerAdClickedEvent;
  Event<> onBannerAdScreenPresentedEvent;
  Event<> onBannerAdScreenDismissedEvent;
  Event<> onBannerAdLeftApplicationEvent;

  // --- Interstitial ---------------------------------------------------------------------------
  // One interstitial is loaded at a time; a new one only after LoadInterstitial.
  virtual void LoadInterstitial() = 0;
  virtual bool IsInterstitialReady() const = 0;
  // Shows the loaded interstitial. The game asks IsInterstitialReady first; without one ready the
  // SDK raises onInterstitialAdShowFailedEvent.
  virtual void ShowInterstitial() = 0;

  Event<> onInterstitialAdReadyEvent;
  Event<const AdError&> onInterstitialAdLoadFailedEvent;
  Event<> onInterstitialAdShowSucceededEvent;
  Event<const AdError&> onInterstitialAdShowFailedEvent;
  Event<> onInterstitialAdClickedEvent;
  Event<> onInterstitialAdOpenedEvent;
  Event<> onInterstitialAdClosedEvent;
  Event<> onInterstitialAdRewardedEvent;

  // --- Rewarded video -------------------------------------------------------------------------
  // The SDK loads rewarded videos by itself; the game only asks whether one is available.
  virtual bool IsRewardedVideoAvailable() const = 0;
  // Plays an available video; no placement name is passed. Without one available the SDK raises
  // onRewardedVideoAdShowFailedEvent; a video closed before its end sends no rewarded event.
  virtual void ShowRewardedVideo() = 0;

  Event<> onRewardedVideoAdOpenedEvent;
  Event<> onRewardedVideoAdClosedEvent;
  Event<bool> onRewardedVideoAvailabilityChangedEvent;  // the new availability
  Event<> onRewardedVideoAdStartedEvent;
  Event<> onRewardedVideoAdEndedEvent;
  Event<const AdPlacement&> onRewardedVideoAdRewardedEvent;
  Event<const AdError&> onRewardedVideoAdShowFailedEvent;
  Event<const AdPlacement&> onRewardedVideoAdClickedEvent;
};

}  // namespace rotunda
