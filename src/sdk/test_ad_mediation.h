// The ad-mediation SDK as our stand-in: it serves test advertisements. Loads fill after a
// delay with a set chance; a shown advertisement is a full-screen overlay in the window that
// says it is a test advertisement, counts down its length and has a close control; a loaded
// banner is drawn along the bottom of the screen. Every event is raised on a later frame, on the
// main thread, from the overlay's component.
//
// [x] start with an application key (8 lower-case hexadecimal characters) and a user id; without
//     a valid key nothing ever loads (loads answer "not started"), and the log says which setting
//     to set, never the key
// [x] client-side reward callbacks (off: no rewarded event, as with server-side rewards), the
//     integration check (log lines only), pause notification (loads and countdowns hold)
// [x] banner load with its events and the drawn bottom banner, 720 x 100 canvas pixels
// [x] interstitial load / ready / show with its events; its close control waits for the countdown
// [x] rewarded videos: loaded by the SDK itself (again after each no fill or failure, and after
//     each close), availability, show, and the events opened, availability false, started,
//     ended, rewarded (with a placement record), closed, show failed, clicked; a video closed
//     before its end pays nothing
// [x] fill rate, load delay, lengths, injected failures, automatic close for headless runs
// [ ] banner clicks: the banner takes no presses, so the game's own presses beneath it still count
// [ ] real networks, mediation, capping, frequency rules, an advertising id
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ad_mediation.h"

namespace rotunda {

class Button;
class Log;
class Scene;
class ServiceSettings;

// How the stand-in behaves. Read from the settings under "ads."; the defaults serve every
// request at once, after a short load.
struct TestAdSettings {
  enum class Failure { None, NoFill, LoadFailure, ShowFailure };
  enum class AutoClose { Never, AtEnd, Early };

  double fillRate = 1.0;  // ads.fillRate: chance 0..1 that a load fills
  // ads.loadDelay: seconds from a load to its outcome; an ad network on a good connection fills
  // in a few hundred milliseconds, in time for the launch interstitial half a second in
  double loadDelay = 0.3;
  double videoLength = 15.0;        // ads.videoLength: seconds of a rewarded video
  double interstitialLength = 5.0;  // ads.interstitialLength: seconds of an interstitial
  Failure failure = Failure::None;  // ads.failure: "none", "noFill", "loadFailure", "showFailure"
  // ads.autoClose: "never" (a person or the bot closes), "end" (closed at its end), "early"
  // (closed half-way: a rewarded video pays nothing).
  AutoClose autoClose = AutoClose::Never;

  // Throws SettingsError naming the key and the accepted values for a bad value.
  static TestAdSettings From(const ServiceSettings& settings);
};

// What was shown, for the run report and tests.
struct TestAdCounts {
  int bannersShown = 0;
  int interstitialsShown = 0;  // overlays opened
  int rewardedShown = 0;       // overlays opened
  int rewardedCompleted = 0;   // rewarded events raised
  int closedEarly = 0;         // overlays closed before their end
};

class TestAdMediation : public AdMediation {
 public:
  // The codes of the AdError the stand-in reports; the descriptions say the same in words.
  static constexpr int kNotStartedCode = 508;  // a load without a valid Start
  static constexpr int kNoFillCode = 509;      // the fill draw came up empty, or ads.failure=noFill
  static constexpr int kLoadFailureCode = 510;  // ads.failure=loadFailure
  static constexpr int kNotReadyCode = 520;     // a show with nothing loaded
  static constexpr int kShowFailureCode = 521;  // ads.failure=showFailure
  static constexpr int kBusyCode = 522;         // a show while another advertisement is on screen
  // Above every canvas of the game, whose highest sorting order is 0.
  static constexpr int kCanvasSortingOrder = 1000;
  static constexpr float kCanvasPlaneDistance = 1.0f;

  // `log` must outlive the SDK. `seed` drives the fill draws (its own source, so the game's
  // draws do not depend on the ads).
  TestAdMediation(Log& log, TestAdSettings settings, std::uint64_t seed);
  ~TestAdMediation() override;

  // Makes the stand-in's own objects in `scene`: a canvas over everything with the banner and
  // the overlay, and the component that advances the SDK every frame. Called once by the
  // program's assembly, before the game's components reach their first frame.
  void Attach(Scene& scene);

  void SetClientSideCallbacks(bool on) override;
  std::string AdvertiserId() const override;
  void ValidateIntegration() override;
  std::string EngineVersion() const override;
  void SetUserId(std::string_view userId) override;
  void Start(std::string_view appKey) override;
  void OnApplicationPause(bool paused) override;

  void LoadBanner(BannerSize size, BannerPosition position) override;
  void LoadInterstitial() override;
  bool IsInterstitialReady() const override;
  void ShowInterstitial() override;
  bool IsRewardedVideoAvailable() const override;
  void ShowRewardedVideo() override;

  // Advances the SDK by `seconds`: loads, countdowns, automatic closes, queued events. The
  // overlay's component calls it once per frame; tests may call it directly before Attach.
  // Events go out only in a later frame than the one that queued them: the scene's frames once
  // attached, else each Advance counts as a frame.
  void Advance(float seconds);

  // --- For the bot, the report and tests ------------------------------------------------------
  bool started() const;
  bool overlayShown() const;        // an advertisement covers the screen
  bool overlayFinished() const;     // ... and its countdown has ended
  Button* closeButton() const;      // the overlay's close control; null before Attach
  Button* learnMoreButton() const;  // the overlay's "learn more" control; null before Attach
  const TestAdCounts& counts() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rotunda
