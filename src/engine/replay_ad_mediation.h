// The ads through a session's replay. Every call goes to the SDK, so that what it draws (the
// banner, the overlays) is there in a playback too; but what the game hears back, the events and
// the answers to "is one ready?", is recorded, and in a playback the recorded ones are what the
// game gets, in the frame they came in.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replay_file.h"
#include "platform/ad_mediation.h"

namespace rotunda {

class ReplaySession;

class ReplayAdMediation : public AdMediation {
 public:
  // Neither is owned; both outlive this.
  ReplayAdMediation(AdMediation& inner, ReplaySession& session);

  void SetClientSideCallbacks(bool on) override { inner_.SetClientSideCallbacks(on); }
  std::string AdvertiserId() const override { return inner_.AdvertiserId(); }
  void ValidateIntegration() override { inner_.ValidateIntegration(); }
  std::string EngineVersion() const override { return inner_.EngineVersion(); }
  void SetUserId(std::string_view userId) override { inner_.SetUserId(userId); }
  void Start(std::string_view appKey) override { inner_.Start(appKey); }
  void OnApplicationPause(bool paused) override { inner_.OnApplicationPause(paused); }
  void LoadBanner(BannerSize size, BannerPosition position) override {
    inner_.LoadBanner(size, position);
  }
  void LoadInterstitial() override { inner_.LoadInterstitial(); }
  bool IsInterstitialReady() const override;
  void ShowInterstitial() override { inner_.ShowInterstitial(); }
  bool IsRewardedVideoAvailable() const override;
  void ShowRewardedVideo() override { inner_.ShowRewardedVideo(); }

 private:
  bool Ask(std::uint8_t question, bool answer) const;
  void Heard(ReplayAnswer event);         // an event the SDK raised
  void Raise(const ReplayAnswer& event);  // to the game's listeners
  void BetweenFrames(std::int64_t next);

  AdMediation& inner_;
  ReplaySession& session_;
  // Playing: the recorded events of the frame being run, and how many were raised.
  std::vector<ReplayAnswer> frameEvents_;
  std::size_t raised_ = 0;
};

}  // namespace rotunda
