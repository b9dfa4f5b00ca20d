// An ad network for game tests: answers as each case needs, records what it was asked in order,
// and raises its events only when the test invokes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ad_mediation.h"

namespace rotunda {

class FakeAdMediation : public AdMediation {
 public:
  bool rewardedVideoAvailable = false;
  bool interstitialReady = false;
  mutable int rewardedQueries = 0;
  int interstitialsShown = 0;
  int rewardedShown = 0;
  int bannerLoads = 0;
  int interstitialLoads = 0;
  std::string userId;
  std::string appKey;
  std::vector<bool> pauses;
  // The start-up calls in order: "callbacks on", "advertiser id", "validate", "engine version",
  // "user id", "start", "banner", "interstitial".
  mutable std::vector<std::string> calls;

  void SetClientSideCallbacks(bool on) override {
    calls.push_back(on ? "callbacks on" : "callbacks off");
  }
  std::string AdvertiserId() const override {
    calls.push_back("advertiser id");
    return "ad-id";
  }
  void ValidateIntegration() override { calls.push_back("validate"); }
  std::string EngineVersion() const override {
    calls.push_back("engine version");
    return "test";
  }
  void SetUserId(std::string_view id) override {
    calls.push_back("user id");
    userId = id;
  }
  void Start(std::string_view key) override {
    calls.push_back("start");
    appKey = key;
  }
  void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
  void LoadBanner(BannerSize, BannerPosition) override {
    calls.push_back("banner");
    ++bannerLoads;
  }
  void LoadInterstitial() override {
    calls.push_back("interstitial");
    ++interstitialLoads;
  }
  bool IsInterstitialReady() const override { return interstitialReady; }
  void ShowInterstitial() override { ++interstitialsShown; }
  bool IsRewardedVideoAvailable() const override {
    ++rewardedQueries;
    return rewardedVideoAvailable;
  }
  void ShowRewardedVideo() override { ++rewardedShown; }
};

}  // namespace rotunda
