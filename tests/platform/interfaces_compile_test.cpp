// Every platform header compiles with only the standard library behind it, and each interface
// added for the SDKs and engine facilities can be implemented by a plain fake.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ad_mediation.h"
#include "platform/attribution.h"
#include "platform/camera_shake.h"
#include "platform/color.h"
#include "platform/device.h"
#include "platform/event_analytics.h"
#include "platform/events.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/painter.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"
#include "platform/random.h"
#include "platform/rate_us.h"
#include "platform/remote_settings.h"
#include "platform/services.h"
#include "platform/vector.h"
#include "platform/web_requests.h"
#include "runtime/analytics_tracker.h"
#include "runtime/animation.h"
#include "runtime/audio.h"
#include "runtime/drawing.h"
#include "runtime/physics.h"
#include "runtime/routine.h"
#include "runtime/scene.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"

namespace rotunda {
namespace {

// Each fake counts its calls in one shared list of names.
using Calls = std::vector<std::string>;

// The fakes that record hold a borrowed pointer to the test's list and append one line per
// recorded call, so lines from different fakes end up in a single order. The list has to outlive
// each of them.
class FakeAudioSource : public AudioSource {
 public:
  explicit FakeAudioSource(Calls* calls) : calls_(calls) {}
  // The clip's name is read when Play runs, so the clip must be assigned first; assigning
  // "shooting" and then playing gives "Play shooting".
  void Play() override { calls_->push_back("Play " + clip.name); }
  void Pause() override {}
  void Resume() override {}
  void Stop() override {}
  void PlayOneShot(const AudioClip&, float) override {}

 private:
  Calls* calls_;
};

// Answers without a network and records nothing, so the test checks the reply itself instead of
// the shared list.
class FakeWebRequests : public WebRequests {
 public:
  std::shared_ptr<const WebReply> Get(const std::string&) override {
    auto reply = std::make_shared<WebReply>();
    // The reply is marked done before it is handed out, so a caller can read the body at once,
    // with no frames or polling in between.
    reply->done = true;
    reply->body = "2024-01-31/12:00:00";
    return reply;
  }
  // Post hands back a default-built reply with no body filled in; it is here because the interface
  // requires it, and the test never calls it.
  std::shared_ptr<const WebReply> Post(const std::string&, const std::string&,
                                       const std::vector<WebHeader>&) override {
    return std::make_shared<WebReply>();
  }
};

class FakeTracker : public AnalyticsEventTracker {
 public:
  explicit FakeTracker(Calls* calls) : calls_(calls) {}
  // Joins the inherited event name and its parameters into one line. Each value is a function
  // called here, at firing time, so the line shows the state at the trigger and not at
  // configuration.
  void TriggerEvent() override {
    std::string line = eventName;
    for (const auto& p : parameters) line += " " + p.name + "=" + p.value();
    calls_->push_back(line);
  }

 private:
  Calls* calls_;
};

// Has no call list, because its methods record nothing. What the test exercises is the reward
// event inherited from the interface, which the test fires itself.
class FakeAdMediation : public AdMediation {
 public:
  void SetClientSideCallbacks(bool) override {}
  std::string AdvertiserId() const override { return ""; }
  void ValidateIntegration() override {}
  std::string EngineVersion() const override { return ""; }
  void SetUserId(std::string_view) override {}
  void Start(std::string_view) override {}
  void OnApplicationPause(bool) override {}
  void LoadBanner(BannerSize, BannerPosition) override {}
  void LoadInterstitial() override {}
  bool IsInterstitialReady() const override { return false; }
  void ShowInterstitial() override {}
  bool IsRewardedVideoAvailable() const override { return true; }
  void ShowRewardedVideo() override {}
};

class FakeAttribution : public Attribution {
 public:
  explicit FakeAttribution(Calls* calls) : calls_(calls) {}
  void SetDeveloperKey(std::string_view) override {}
  void SetCustomerUserId(std::string_view) override {}
  void SetAppId(std::string_view) override {}
  void Start(std::string_view, std::string_view) override {}
  // The only method of this fake that leaves a trace. The token is copied into a string before
  // joining, since a string_view can't be added to a string literal with +.
  void SetUninstallToken(std::string_view token) override {
    calls_->push_back("SetUninstallToken " + std::string(token));
  }
  void SendEvent(std::string_view, const std::vector<AttributionParameter>&) override {}

 private:
  Calls* calls_;
};

// An empty body is enough: the test creates an object of this class, so the interface leaves no
// pure virtual method open. The token event is inherited.
class FakePushMessaging : public PushMessaging {};

class FakeEventAnalytics : public EventAnalytics {
 public:
  explicit FakeEventAnalytics(Calls* calls) : calls_(calls) {}
  void LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters) override {
    // Expects at least one parameter, the first holding a 32-bit integer. An empty list makes at()
    // throw, and another held type makes std::get throw, so either mistake fails the test instead
    // of recording a wrong line.
    calls_->push_back(std::string(name) + " " +
                      std::to_string(std::get<std::int32_t>(parameters.at(0).value)));
  }

 private:
  Calls* calls_;
};

class FakePurchaseButton : public PurchaseButton {};

class FakeCameraShake : public CameraShake {
 public:
  explicit FakeCameraShake(Calls* calls) : calls_(calls) {}
  void ShakeOnce(const ShakeDef& shake) override {
    // The cast drops the fraction, so 2.0 is recorded as "2" and not "2.000000"; 2.9 would read
    // "2" as well.
    calls_->push_back("ShakeOnce " + std::to_string(static_cast<int>(shake.magnitude)));
  }

 private:
  Calls* calls_;
};

class FakeHaptics : public Haptics {
 public:
  explicit FakeHaptics(Calls* calls) : calls_(calls) {}
  void Vibrate() override { calls_->push_back("Vibrate"); }

 private:
  Calls* calls_;
};

class FakeRateUsDialog : public RateUsDialog {
 public:
  explicit FakeRateUsDialog(Calls* calls) : calls_(calls) {}
  // Showing the window doesn't fire onRated; the test plays the user's part and invokes that event
  // separately.
  void ShowWindow() override { calls_->push_back("ShowWindow"); }

 private:
  Calls* calls_;
};

// Drives the fakes one after another and compares the whole list at the end, so the order of the
// blocks below is part of the expectation. A block that is moved or added needs its line moved or
// added there too.
TEST(PlatformInterfaces, EachInterfaceTakesAFakeThatAnswersOneCall) {
  // Declared first so that it is destroyed last: the fakes and the listeners below keep pointers
  // or references to it.
  Calls calls;

  FakeAudioSource source(&calls);
  source.clip = {"shooting"};
  source.Play();

  FakeWebRequests web;
  const auto reply = web.Get("http://time.example/time.php");

  FakeTracker tracker(&calls);
  int room = 7;
  tracker.eventName = "GameOver";
  // The lambda captures room by reference, which is what lets the later change to 8 show up in the
  // recorded line. A capture by value would give "Room Number=7".
  tracker.parameters = {{"Room Number", [&room] { return std::to_string(room); }}};
  room = 8;  // read when fired, not when configured
  tracker.TriggerEvent();

  FakeAdMediation ads;
  ads.onRewardedVideoAdRewardedEvent.AddListener(
      [&calls](const AdPlacement& p) { calls.push_back("Rewarded " + p.rewardName); });
  // Fired by hand, as no fake method raises it. The second field is the reward's name, so the
  // listener adds "Rewarded Virtual Item".
  ads.onRewardedVideoAdRewardedEvent.Invoke({"DefaultRewardedVideo", "Virtual Item", 1});

  FakeAttribution attribution(&calls);
  FakePushMessaging push;
  // Joins two interfaces: the token goes from the push event through the listener into the
  // attribution fake, which records it. The listener holds a reference, so attribution is declared
  // before push and outlives it.
  push.onTokenReceived.AddListener(
      [&attribution](const std::string& token) { attribution.SetUninstallToken(token); });
  push.onTokenReceived.Invoke("token-1");

  FakeEventAnalytics analytics(&calls);
  analytics.LogEvent("rewarded_ad_event", {{"watched_duration", 30}});

  FakePurchaseButton button;
  button.productId = "coins_3000";
  button.onPurchaseComplete.AddListener(
      [&calls](const std::string& id) { calls.push_back("Purchased " + id); });
  // The button passes its own product id to its listeners, which is how one listener could tell
  // several buttons apart.
  button.onPurchaseComplete.Invoke(button.productId);

  FakeCameraShake shake(&calls);
  // Designated initializers must follow the order in which the struct declares its fields. Only
  // the magnitude reaches the list.
  shake.ShakeOnce({.magnitude = 2.0f, .roughness = 4.0f, .fadeInTime = 0.1f, .fadeOutTime = 0.5f});

  FakeHaptics haptics(&calls);
  haptics.Vibrate();

  FakeRateUsDialog rateUs(&calls);
  rateUs.onRated.AddListener(
      [&calls](float stars) { calls.push_back("Rated " + std::to_string(stars)); });
  rateUs.ShowWindow();
  // std::to_string prints a float with six decimals, hence "Rated 1.500000" in the expected list.
  rateUs.onRated.Invoke(1.5f);

  EXPECT_EQ(reply->body, "2024-01-31/12:00:00");
  // Comparing whole vectors checks length, order and text together, so a missing, repeated or
  // extra call fails as surely as a wrong one.
  EXPECT_EQ(calls,
            (Calls{"Play shooting", "GameOver Room Number=8", "Rewarded Virtual Item",
                   "SetUninstallToken token-1", "rewarded_ad_event 30", "Purchased coins_3000",
                   "ShakeOnce 2", "Vibrate", "ShowWindow", "Rated 1.500000"}));
}

}  // namespace
}  // namespace rotunda
