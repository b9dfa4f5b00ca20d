// An ad network for game tests: answers as each case needs and counts what it was asked.
#pragma once

#include <string>
#include <string_view>

#include "platform/ad_mediation.h"

namespace rotunda {

class FakeAdMediation : public AdMediation {
 public:
  bool rewardedVideoAvailable = false;
  bool interstitialReady = false;
  mutable int rewardedQueries = 0;
  int interstitialsShown = 0;

  void SetClientSideCallbacks(bool) override {}
  std::string AdvertiserId() const override { return ""; }
  void ValidateIntegration() override {}
  std::string EngineVersion() const override { return ""; }
  void SetUserId(std::string_view) override {}
  void Start(std::string_view) override {}
  void OnApplicationPause(bool) override {}
  void LoadBanner(BannerSize, BannerPosition) override {}
  void LoadInterstitial() override {}
  bool IsInterstitialReady() const override { return interstitialReady; }
  void ShowInterstitial() override { ++interstitialsShown; }
  bool IsRewardedVideoAvailable() const override {
    ++rewardedQueries;
    return rewardedVideoAvailable;
  }
  void ShowRewardedVideo() override {}
};

}  // namespace rotunda
