// An ad network with no fill: the ad-mediation SDK as it answers before any advertisement can be
// had. It stands in until the stand-in with test advertisements arrives, and lets the game ask
// its questions (is a video available, is an interstitial ready) and get a plain no.
//
// [x] Start and SetUserId kept and readable back, each call logged in one line
// [x] the application key checked: 8 lower-case hexadecimal characters, else a warning
// [x] no rewarded video ever available, no interstitial ever ready, no banner ever loaded
// [ ] any advertisement, [ ] any event: loads and shows do nothing and raise nothing
#pragma once

#include <string>
#include <string_view>

#include "platform/ad_mediation.h"
#include "platform/log.h"

namespace rotunda {

class UnfilledAdMediation : public AdMediation {
 public:
  explicit UnfilledAdMediation(Log& log);  // `log` must outlive the SDK

  void SetClientSideCallbacks(bool on) override { clientSideCallbacks_ = on; }
  std::string AdvertiserId() const override { return {}; }
  void ValidateIntegration() override;
  std::string EngineVersion() const override { return {}; }
  void SetUserId(std::string_view userId) override;
  // The first call starts; a later one is logged and ignored (the SDK starts once per launch).
  void Start(std::string_view appKey) override;
  void OnApplicationPause(bool paused) override { paused_ = paused; }

  void LoadBanner(BannerSize, BannerPosition) override {}
  void LoadInterstitial() override {}
  bool IsInterstitialReady() const override { return false; }
  void ShowInterstitial() override {}
  bool IsRewardedVideoAvailable() const override { return false; }
  void ShowRewardedVideo() override {}

  bool started() const { return started_; }
  const std::string& appKey() const { return appKey_; }  // empty before Start
  const std::string& userId() const { return userId_; }  // empty before SetUserId
  bool clientSideCallbacks() const { return clientSideCallbacks_; }
  bool paused() const { return paused_; }

 private:
  Log& log_;  // not owned
  bool started_ = false;
  std::string appKey_;
  std::string userId_;
  bool clientSideCallbacks_ = false;
  bool paused_ = false;
};

}  // namespace rotunda
