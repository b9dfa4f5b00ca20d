// The ad stand-in: events a frame after the call, the rewarded and interstitial sequences, closes
// before the end, fill and injected failures, the application key, the settings, and the overlay
// pressed through the real UI system.
#include "sdk/test_ad_mediation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/frame_input.h"
#include "runtime/frame_loop.h"
#include "runtime/ui.h"
#include "runtime/ui_layout.h"
#include "runtime/ui_system.h"
#include "support/memory_settings.h"
#include "support/recorder.h"
#include "support/recording_log.h"
#include "support/ui_stage.h"

namespace rotunda {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr const char* kKey = "0a1b2c3d";

using Events = std::vector<std::string>;

std::string Code(const AdError& e) { return std::to_string(e.code); }
// Joins the placement's name, the reward's name and the amount, as in "DefaultRewardedVideo Tokens
// 50", so that one string comparison covers all three.
std::string Record(const AdPlacement& p) {
  return p.placementName + " " + p.rewardName + " " + std::to_string(p.rewardAmount);
}

// Writes every event the SDK raises into `events` as "Kind.Event[:argument]".
void ListenToAll(AdMediation& ads, Events& events) {
  // The name is copied into the listener because the helper's parameter is gone once it returns.
  // The list is held by reference and so has to outlive the SDK.
  const auto on = [&events](Event<>& event, std::string name) {
    event.AddListener([&events, name] { events.push_back(name); });
  };
  const auto onError = [&events](Event<const AdError&>& event, std::string name) {
    event.AddListener(
        [&events, name](const AdError& e) { events.push_back(name + ":" + Code(e)); });
  };
  const auto onPlacement = [&events](Event<const AdPlacement&>& event, std::string name) {
    event.AddListener(
        [&events, name](const AdPlacement& p) { events.push_back(name + ":" + Record(p)); });
  };
  on(ads.onBannerAdLoadedEvent, "Banner.Loaded");
  onError(ads.onBannerAdLoadFailedEvent, "Banner.LoadFailed");
  on(ads.onBannerAdClickedEvent, "Banner.Clicked");
  on(ads.onBannerAdScreenPresentedEvent, "Banner.ScreenPresented");
  on(ads.onBannerAdScreenDismissedEvent, "Banner.ScreenDismissed");
  on(ads.onBannerAdLeftApplicationEvent, "Banner.LeftApplication");
  on(ads.onInterstitialAdReadyEvent, "Interstitial.Ready");
  onError(ads.onInterstitialAdLoadFailedEvent, "Interstitial.LoadFailed");
  on(ads.onInterstitialAdShowSucceededEvent, "Interstitial.ShowSucceeded");
  onError(ads.onInterstitialAdShowFailedEvent, "Interstitial.ShowFailed");
  on(ads.onInterstitialAdClickedEvent, "Interstitial.Clicked");
  on(ads.onInterstitialAdOpenedEvent, "Interstitial.Opened");
  on(ads.onInterstitialAdClosedEvent, "Interstitial.Closed");
  on(ads.onInterstitialAdRewardedEvent, "Interstitial.Rewarded");
  on(ads.onRewardedVideoAdOpenedEvent, "Rewarded.Opened");
  on(ads.onRewardedVideoAdClosedEvent, "Rewarded.Closed");
  ads.onRewardedVideoAvailabilityChangedEvent.AddListener([&events](bool available) {
    events.push_back(std::string("Rewarded.Available:") + (available ? "true" : "false"));
  });
  on(ads.onRewardedVideoAdStartedEvent, "Rewarded.Started");
  on(ads.onRewardedVideoAdEndedEvent, "Rewarded.Ended");
  onPlacement(ads.onRewardedVideoAdRewardedEvent, "Rewarded.Rewarded");
  onError(ads.onRewardedVideoAdShowFailedEvent, "Rewarded.ShowFailed");
  onPlacement(ads.onRewardedVideoAdClickedEvent, "Rewarded.Clicked");
}

// Short times keep the runs small: a load takes 30 frames and a video 180. The fill rate, failure
// and automatic close keep their defaults, so loads succeed and nothing closes by itself.
TestAdSettings Quick() {
  TestAdSettings s;
  s.loadDelay = 0.5;
  s.videoLength = 3.0;
  s.interstitialLength = 2.0;
  return s;
}

// The SDK attached to a real scene, driven by the engine's frame loop with the UI system, and a
// record of every event it raised.
class Stage : public test::UiStage {
 public:
  // The seed is fixed so that a run repeats exactly; a test of chance passes its own.
  explicit Stage(TestAdSettings settings = Quick(), std::uint64_t seed = 7)
      : ads(log, settings, seed) {
    // Listening starts before the SDK joins the scene, so no event can be raised unheard.
    ListenToAll(ads, events);
    ads.Attach(scene);
  }
  // The game's start-up calls, in the game's order.
  void StartUp(std::string_view key = kKey) {
    // The choice about reward callbacks comes before Start, so it is already in place when the
    // first video loads.
    ads.SetClientSideCallbacks(callbacks);
    ads.ValidateIntegration();
    ads.SetUserId("player-7");
    ads.Start(key);
  }
  // Hands over the events so far and leaves the list empty, so each check covers only what
  // happened since the previous one.
  Events Take() { return std::exchange(events, {}); }
  // A wrong path gives a text that names it, so the failure message shows what was looked for
  // instead of the test reading through null.
  std::string TextOf(const char* path) const {
    const SceneObject* o = scene.Find("Test Ads")->FindChild(path);
    return o ? o->GetComponent<Text>()->text : "(missing " + std::string(path) + ")";
  }

  bool callbacks = true;  // client-side reward callbacks at start-up
  Events events;
  TestAdMediation ads;  // after the scene: it goes first, as in the program
};

TEST(TestAdMediation, EventsAreNeverRaisedInsideTheCallButInTheNextFrame) {
  // Without a scene, each Advance is a frame.
  RecordingLog log;
  TestAdMediation detached(log, Quick(), 1);
  Events events;
  ListenToAll(detached, events);
  // Nothing was started or loaded, so both calls fail. The failures too must wait for the next
  // frame, and they arrive in the order of the calls.
  detached.ShowRewardedVideo();
  detached.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  EXPECT_TRUE(events.empty());
  detached.Advance(kFrame);
  EXPECT_EQ(events, (Events{"Rewarded.ShowFailed:520", "Banner.LoadFailed:508"}));

  // In a scene, a call made in a frame, before or after the SDK's own update, is answered in the
  // next frame.
  Stage stage;
  // Frame numbers are recorded instead of names, because this part is about when an event arrives.
  std::vector<std::int64_t> openedIn, clickedIn;
  stage.ads.onRewardedVideoAdOpenedEvent.AddListener(
      [&] { openedIn.push_back(stage.scene.frameCount()); });
  stage.ads.onRewardedVideoAdClickedEvent.AddListener(
      [&](const AdPlacement&) { clickedIn.push_back(stage.scene.frameCount()); });
  test::CallLog calls;
  auto* game = stage.scene.CreateObject("Game")->AddComponent<test::Recorder>(&calls);
  std::int64_t showIn = -1;
  game->onUpdate = [&] {
    // The negative start value makes the show happen once, in the first frame that finds a video,
    // and marks the case where none came.
    if (showIn < 0 && stage.ads.IsRewardedVideoAvailable()) {
      showIn = stage.scene.frameCount();
      stage.ads.ShowRewardedVideo();
      EXPECT_TRUE(openedIn.empty());
    }
  };
  stage.StartUp();
  stage.RunFor(1.0);
  ASSERT_GT(showIn, 0);
  // Exactly one entry, one frame after the call: not in the same frame and not twice.
  EXPECT_EQ(openedIn, (std::vector<std::int64_t>{showIn + 1}));

  stage.Press(stage.ads.learnMoreButton());  // the press comes before every update of its frame
  const std::int64_t pressedIn = stage.scene.frameCount();
  EXPECT_TRUE(clickedIn.empty());
  stage.Frame();
  EXPECT_EQ(clickedIn, (std::vector<std::int64_t>{pressedIn + 1}));
}

TEST(TestAdMediation, ARewardedVideoOpensCountsDownEndsAndPaysOnCloseThenTheNextOneLoads) {
  Stage stage;
  stage.StartUp();
  // The load takes 0.5 s, so the video must be missing at 0.4 s and there at 0.6 s.
  stage.RunFor(0.4);
  EXPECT_FALSE(stage.ads.IsRewardedVideoAvailable()) << "it loads for ads.loadDelay";
  stage.RunFor(0.2);
  EXPECT_TRUE(stage.ads.IsRewardedVideoAvailable());
  EXPECT_EQ(stage.Take(), (Events{"Rewarded.Available:true"}));

  // The overlay and the availability change inside the call; only the events telling of them wait
  // for the frame.
  stage.ads.ShowRewardedVideo();
  EXPECT_TRUE(stage.ads.overlayShown());
  EXPECT_FALSE(stage.ads.IsRewardedVideoAvailable()) << "used up by the show";
  stage.Frame();
  EXPECT_EQ(stage.Take(),
            (Events{"Rewarded.Opened", "Rewarded.Available:false", "Rewarded.Started"}));
  EXPECT_EQ(stage.TextOf("Test Ad Overlay/Kind"), "Rewarded video");
  // The countdown rounds up: one frame in, about 2.98 s are left and it reads 3; after another 1.5
  // s about 1.48 s are left and it reads 2.
  EXPECT_EQ(stage.TextOf("Test Ad Overlay/Countdown"), "Reward in 3 s");

  stage.RunFor(1.5);
  EXPECT_EQ(stage.TextOf("Test Ad Overlay/Countdown"), "Reward in 2 s");
  stage.RunFor(1.5);
  EXPECT_TRUE(stage.ads.overlayFinished());
  EXPECT_EQ(stage.TextOf("Test Ad Overlay/Countdown"), "Reward earned: close to collect");
  EXPECT_EQ(stage.Take(), (Events{"Rewarded.Ended"}));

  // The reward is not paid when the video ends but when it is closed after that, with the reward
  // event ahead of the closed one.
  stage.Press(stage.ads.closeButton());
  EXPECT_FALSE(stage.ads.overlayShown());
  stage.Frame();
  EXPECT_EQ(stage.Take(),
            (Events{"Rewarded.Rewarded:DefaultRewardedVideo Tokens 50", "Rewarded.Closed"}));
  // The next load starts with the close and takes 0.5 s; the two extra frames allow for rounding
  // and for the event's wait.
  stage.RunFor(0.5 + 2 * kFrame);
  EXPECT_EQ(stage.Take(), (Events{"Rewarded.Available:true"}));

  const TestAdCounts& counts = stage.ads.counts();
  EXPECT_EQ(counts.rewardedShown, 1);
  EXPECT_EQ(counts.rewardedCompleted, 1);
  EXPECT_EQ(counts.closedEarly, 0);
}

TEST(TestAdMediation, ARewardedVideoPaysOnlyWhenClosedAfterItsEndWithClientSideCallbacks) {
  using AutoClose = TestAdSettings::AutoClose;
  struct Case {
    const char* name;
    AutoClose autoClose;
    bool callbacks;
    double closeAfter;  // seconds shown before the close button is pressed; < 0: not pressed
    Events afterEnd;    // the events after started
    int completed;
    int closedEarly;
  };
  // A video closed before its end counts as closed early and pays nothing. With client-side
  // callbacks off, one watched to the end raises no reward event and counts neither as completed
  // nor as closed early.
  const Case cases[] = {
      {"closed by the player half-way", AutoClose::Never, true, 1.5, {"Rewarded.Closed"}, 0, 1},
      {"closed by the setting half-way", AutoClose::Early, true, -1, {"Rewarded.Closed"}, 0, 1},
      {"closed by the setting at the end",
       AutoClose::AtEnd,
       true,
       -1,
       {"Rewarded.Ended", "Rewarded.Rewarded:DefaultRewardedVideo Tokens 50", "Rewarded.Closed"},
       1,
       0},
      {"closed at the end, rewards reported to the server",
       AutoClose::AtEnd,
       false,
       -1,
       {"Rewarded.Ended", "Rewarded.Closed"},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestAdSettings settings = Quick();
    settings.autoClose = c.autoClose;
    Stage stage(settings);
    stage.callbacks = c.callbacks;
    stage.StartUp();
    stage.RunFor(1.0);
    stage.ads.ShowRewardedVideo();
    stage.Frame();
    // Drops the events of loading and opening, so the table only has to list what follows them.
    stage.Take();
    if (c.closeAfter >= 0) {
      stage.RunFor(c.closeAfter);
      stage.Press(stage.ads.closeButton());
    }
    // Longer than the 3 s video, so a close at the end has happened by then whichever row is
    // running.
    stage.RunFor(4.0);
    EXPECT_FALSE(stage.ads.overlayShown());
    Events events = stage.Take();
    // After the close the next video loads within the same run. Its event says nothing about the
    // one under test, so it is taken out.
    std::erase(events, "Rewarded.Available:true");  // the next video
    EXPECT_EQ(events, c.afterEnd);
    EXPECT_EQ(stage.ads.counts().rewardedCompleted, c.completed);
    EXPECT_EQ(stage.ads.counts().closedEarly, c.closedEarly);
  }
}

TEST(TestAdMediation, AnInterstitialIsShownOnceAndClosesOnlyAfterItsCountdown) {
  Stage stage;
  stage.StartUp();
  stage.ads.LoadInterstitial();
  stage.ads.LoadInterstitial();  // one at a time: ignored
  stage.RunFor(1.0);
  EXPECT_TRUE(stage.ads.IsInterstitialReady());
  // The second load request was ignored, so there is one ready event. It comes ahead of the
  // rewarded video's although both loads take 0.5 s.
  EXPECT_EQ(stage.Take(), (Events{"Interstitial.Ready", "Rewarded.Available:true"}));

  stage.ads.ShowInterstitial();
  EXPECT_FALSE(stage.ads.IsInterstitialReady()) << "used up by the show";
  stage.Frame();
  EXPECT_EQ(stage.Take(), (Events{"Interstitial.Opened", "Interstitial.ShowSucceeded"}));
  EXPECT_EQ(stage.TextOf("Test Ad Overlay/Kind"), "Interstitial");
  EXPECT_EQ(stage.TextOf("Test Ad Overlay/Countdown"), "You may close in 2 s");

  stage.Press(stage.ads.closeButton());
  stage.ads.closeButton()->onClick.Invoke();
  EXPECT_TRUE(stage.ads.overlayShown()) << "the close control waits for the countdown";
  // A click on the ad is allowed during the countdown and leaves the overlay up; its event is
  // collected further down.
  stage.Press(stage.ads.learnMoreButton());
  stage.RunFor(2.0);
  EXPECT_EQ(stage.TextOf("Test Ad Overlay/Countdown"), "You may close");
  stage.Press(stage.ads.closeButton());
  EXPECT_FALSE(stage.ads.overlayShown());
  stage.Frame();
  EXPECT_EQ(stage.Take(), (Events{"Interstitial.Clicked", "Interstitial.Closed"}));

  stage.ads.ShowInterstitial();  // none loaded since
  stage.Frame();
  EXPECT_EQ(stage.Take(), (Events{"Interstitial.ShowFailed:520"}));
  // The refused show just above is not counted, so the total stays at one.
  EXPECT_EQ(stage.ads.counts().interstitialsShown, 1);
}

TEST(TestAdMediation, InjectedFailuresAndAFillRateOfZeroReachTheirEvents) {
  using Failure = TestAdSettings::Failure;
  struct Case {
    const char* name;
    Failure failure;
    double fillRate;
    Events events;  // after the loads of one launch and a show of each kind
  };
  // A launch that gets no fill and one whose loads fail differ only in the code of their load
  // events. In both, the later shows fail because nothing is ready. A rewarded video's failed load
  // raises no event at all, so in those rows only its failed show appears.
  const Case cases[] = {
      {"noFill",
       Failure::NoFill,
       1.0,
       {"Banner.LoadFailed:509", "Interstitial.LoadFailed:509", "Interstitial.ShowFailed:520",
        "Rewarded.ShowFailed:520"}},
      {"fill rate 0",
       Failure::None,
       0.0,
       {"Banner.LoadFailed:509", "Interstitial.LoadFailed:509", "Interstitial.ShowFailed:520",
        "Rewarded.ShowFailed:520"}},
      {"loadFailure",
       Failure::LoadFailure,
       1.0,
       {"Banner.LoadFailed:510", "Interstitial.LoadFailed:510", "Interstitial.ShowFailed:520",
        "Rewarded.ShowFailed:520"}},
      {"showFailure",
       Failure::ShowFailure,
       1.0,
       {"Banner.Loaded", "Interstitial.Ready", "Rewarded.Available:true",
        "Interstitial.ShowFailed:521", "Rewarded.ShowFailed:521"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestAdSettings settings = Quick();
    settings.failure = c.failure;
    settings.fillRate = c.fillRate;
    Stage stage(settings);
    stage.StartUp();
    stage.ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
    stage.ads.LoadInterstitial();
    stage.RunFor(20.0);  // the rewarded video retries every half second meanwhile
    stage.ads.ShowInterstitial();
    stage.ads.ShowRewardedVideo();
    stage.Frame();
    EXPECT_EQ(stage.Take(), c.events);
    EXPECT_FALSE(stage.ads.overlayShown());
    // Only the row with failing shows has working loads, so this one flag decides all the
    // expectations below.
    const bool loads = c.failure == Failure::ShowFailure;
    EXPECT_EQ(stage.ads.IsRewardedVideoAvailable(), loads);
    // The ad was refused and not shown, so it must still be ready for another try.
    EXPECT_EQ(stage.ads.IsInterstitialReady(), loads) << "a failed show does not use it up";
    EXPECT_EQ(stage.ads.counts().bannersShown, loads ? 1 : 0);
    // Counts the log lines about failed rewarded loads, since no event reports them. Loads are
    // retried for as long as they fail, and a line for each try would fill the log.
    const auto retryLines =
        std::count_if(stage.log.lines.begin(), stage.log.lines.end(), [](const std::string& line) {
          return line.find("rewarded video load failed") != line.npos;
        });
    EXPECT_EQ(retryLines, loads ? 0 : 1) << "forty failed loads, said once";
  }
}

TEST(TestAdMediation, AFillRateBetweenFillsSomeLoadsTheSameWayForTheSameSeed) {
  // Returns how many half-second steps passed before a video was available. Time is capped at 60
  // s, so a seed that never fills ends the loop with a large count instead of hanging.
  const auto availableAt = [](std::uint64_t seed) {
    TestAdSettings settings = Quick();
    settings.fillRate = 0.3;
    Stage stage(settings, seed);
    stage.StartUp();
    int retries = 0;
    while (!stage.ads.IsRewardedVideoAvailable() && stage.scene.time() < 60.0) {
      stage.RunFor(0.5);
      ++retries;
    }
    return retries;
  };
  // Two separate stages with one seed must need the same number of steps, so the draws depend on
  // nothing but the seed.
  EXPECT_EQ(availableAt(3), availableAt(3));
  int total = 0;
  // Each seed needs at least one step, so a total of 20 would mean that every first load filled.
  // At a rate of 0.3 a fill takes 1 / 0.3, or about 3.3, loads on average, which puts the total
  // near 67, well inside both limits.
  for (std::uint64_t seed = 1; seed <= 20; ++seed) total += availableAt(seed);
  EXPECT_GT(total, 20) << "some first loads find no fill";
  EXPECT_LT(total, 20 * 10) << "every video fills in the end, after about 3 loads on average";
}

TEST(TestAdMediation, OnlyAnEightDigitLowerCaseHexKeyStartsAndTheKeyIsNeverLogged) {
  struct Case {
    const char* name;
    const char* key;
    bool starts;
  };
  // A key must be exactly eight characters from 0-9 and a-f. Each bad row breaks that in one way:
  // case, length either side of eight, or a letter past f.
  const Case cases[] = {
      {"valid", "0a1b2c3d", true},
      {"upper case", "0A1B2C3D", false},
      {"seven characters", "0a1b2c3", false},
      {"nine characters", "0a1b2c3d4", false},
      {"not hexadecimal", "0a1b2c3g", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    stage.StartUp(c.key);
    // The first call decides for good: after a bad key, even this valid one must leave the SDK
    // stopped.
    stage.ads.Start("ffffffff");  // a second start is ignored, even a valid one
    stage.ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
    stage.ads.LoadInterstitial();
    stage.RunFor(1.0);
    EXPECT_EQ(stage.ads.started(), c.starts);
    EXPECT_EQ(stage.ads.IsRewardedVideoAvailable(), c.starts);
    if (c.starts) {
      EXPECT_TRUE(stage.log.Contains("player-7")) << "the start-up line names the user";
    } else {
      // Loads asked of an SDK that did not start are answered with failures, so a game waiting for
      // an event is not left hanging.
      EXPECT_EQ(stage.Take(), (Events{"Banner.LoadFailed:508", "Interstitial.LoadFailed:508"}));
      EXPECT_TRUE(stage.log.Contains("no valid application key"));
      // The message names both the setting and the environment variable, so whoever reads the log
      // knows where a key can be given.
      EXPECT_TRUE(stage.log.Contains("ads.appKey"));
      EXPECT_TRUE(stage.log.Contains("ROTUNDA_AD_APP_KEY"));
    }
    EXPECT_TRUE(stage.log.Contains("Start called again"));
    for (const std::string& line : stage.log.lines) {
      // An empty key would be found in every line, so only a key with characters can be searched
      // for.
      if (*c.key) {
        EXPECT_EQ(line.find(c.key), std::string::npos) << line;
      }
      EXPECT_EQ(line.find("ffffffff"), std::string::npos) << line;
    }
  }
}

TEST(TestAdMediation, WhilePausedLoadsAndCountdownsHold) {
  Stage stage;
  stage.StartUp();
  stage.ads.OnApplicationPause(true);
  // Ten times the load delay passes in frames, so the video would be available if paused time
  // counted.
  stage.RunFor(5.0);
  EXPECT_FALSE(stage.ads.IsRewardedVideoAvailable());
  stage.ads.OnApplicationPause(false);
  stage.RunFor(1.0);
  ASSERT_TRUE(stage.ads.IsRewardedVideoAvailable());

  stage.ads.ShowRewardedVideo();
  // About 1.2 s of the 3 s video are over, which leaves about 1.8 s and a countdown of 2. It must
  // read the same after ten paused seconds.
  stage.RunFor(1.2);
  stage.ads.OnApplicationPause(true);
  stage.RunFor(10.0);
  EXPECT_FALSE(stage.ads.overlayFinished());
  EXPECT_EQ(stage.TextOf("Test Ad Overlay/Countdown"), "Reward in 2 s");
  stage.ads.OnApplicationPause(false);
  // More than the 1.8 s that were left, so the countdown went on from where it stopped instead of
  // starting again.
  stage.RunFor(2.0 + kFrame);
  EXPECT_TRUE(stage.ads.overlayFinished());
}

TEST(TestAdMediation, TheOverlayCoversTheGameAndTakesItsPressesUntilClosed) {
  Stage stage;
  // The game's canvas, made after the stand-in's, so scene order alone would put it on top.
  SceneObject* hud = stage.scene.CreateObject("Canvas");
  auto* canvas = hud->AddComponent<Canvas>();
  canvas->planeDistance = 5.0f;
  SceneObject* everywhere = stage.scene.CreateObject("Whole Screen Button", hud);
  auto* rect = everywhere->AddComponent<RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  int gamePresses = 0;
  everywhere->AddComponent<Button>()->onClick.AddListener([&] { ++gamePresses; });

  stage.StartUp();
  stage.ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  stage.RunFor(1.0);
  const SceneObject* banner = stage.scene.Find("Test Banner");
  ASSERT_NE(banner, nullptr) << "shown once loaded";
  // A banner at the bottom starts at y = 0, so y grows upwards here; the strip is the full 720
  // wide and 100 high.
  EXPECT_EQ(LayoutRect(*banner), (Rect{0, 0, 720, 100}));
  EXPECT_EQ(stage.ads.counts().bannersShown, 1);
  // The point lies inside the banner's strip, yet the press must reach the game's button beneath
  // it.
  stage.Press(Vec2{360, 50});
  EXPECT_EQ(gamePresses, 1) << "the banner takes no presses from the game";

  stage.ads.ShowRewardedVideo();
  const Rect close = LayoutRect(*stage.ads.closeButton()->gameObject());
  EXPECT_GE(close.width, 100);
  EXPECT_GE(close.height, 100);
  EXPECT_GT(close.x, 360) << "on the right";
  EXPECT_GT(close.y, 640) << "at the top";
  // Beside the overlay's buttons the backdrop must swallow the press: neither the overlay closes
  // nor the game's count rises.
  stage.Press(Vec2{100, 700});  // on the backdrop
  EXPECT_TRUE(stage.ads.overlayShown());
  // A rewarded video can be closed at once, unlike an interstitial. The 3 s are not over, so it
  // counts as closed early.
  stage.Press(stage.ads.closeButton());
  EXPECT_FALSE(stage.ads.overlayShown());
  EXPECT_EQ(gamePresses, 1);
  EXPECT_EQ(stage.ads.counts().closedEarly, 1);

  stage.Press(Vec2{100, 700});
  EXPECT_EQ(gamePresses, 2);
}

TEST(TestAdMediation, EitherTheSdkOrTheSceneMayGoFirst) {
  {
    RecordingLog log;
    Scene scene{Services{&log}};
    auto ads = std::make_unique<TestAdMediation>(log, Quick(), 1);
    ads->Attach(scene);
    scene.Load();
    ads->Start(kKey);
    // The failed show leaves an event waiting for the next frame, so the SDK is destroyed with
    // work still pending.
    ads->ShowRewardedVideo();
    Button* close = ads->closeButton();
    ads.reset();
    // The scene still holds the objects made for the SDK. Neither their update nor the button's
    // handler may reach the SDK that is gone.
    test::RunFrame(scene);
    close->onClick.Invoke();
  }
  {
    RecordingLog log;
    TestAdMediation ads(log, Quick(), 1);
    {
      Scene scene{Services{&log}};
      ads.Attach(scene);
      scene.Load();
      ads.Start(kKey);
      test::RunFrame(scene);
    }
    // Without its scene the SDK can still be moved on by hand. One second exceeds the 0.5 s load,
    // so the show that follows runs with nowhere to build an overlay.
    ads.Advance(1.0f);
    ads.ShowRewardedVideo();
    ads.Advance(kFrame);
    // The button died with the scene, so the SDK must return null and not its old address.
    EXPECT_EQ(ads.closeButton(), nullptr);
  }
}

TEST(TestAdSettings, ReadsEveryKeyAndKeepsTheDefaultsOfUnsetOnes) {
  const TestAdSettings defaults = TestAdSettings::From(MemorySettings{});
  EXPECT_EQ(defaults.fillRate, 1.0);
  EXPECT_EQ(defaults.failure, TestAdSettings::Failure::None);
  EXPECT_EQ(defaults.autoClose, TestAdSettings::AutoClose::Never);

  // A load delay of 0 is at the edge of what is accepted and means no wait, so it must be read as
  // a value and not taken for unset.
  const TestAdSettings s = TestAdSettings::From(MemorySettings{
      {"ads.fillRate", "0.25"},
      {"ads.loadDelay", "0"},
      {"ads.videoLength", "30"},
      {"ads.interstitialLength", "2.5"},
      {"ads.failure", "showFailure"},
      {"ads.autoClose", "early"},
  });
  EXPECT_EQ(s.fillRate, 0.25);
  EXPECT_EQ(s.loadDelay, 0.0);
  EXPECT_EQ(s.videoLength, 30.0);
  EXPECT_EQ(s.interstitialLength, 2.5);
  EXPECT_EQ(s.failure, TestAdSettings::Failure::ShowFailure);
  EXPECT_EQ(s.autoClose, TestAdSettings::AutoClose::Early);
}

TEST(TestAdSettings, ABadValueThrowsAnErrorNamingItsKeyAndWhatIsAccepted) {
  struct Case {
    const char* key;
    const char* value;
    const char* expected;  // a part of the message
  };
  // The names of modes are matched by case, so "nofill" is refused where "noFill" is valid. "inf"
  // and "nan" are refused as lengths although they can be written as floating-point values. The
  // last column is the part of the message that tells the reader what would be accepted.
  const Case cases[] = {
      {"ads.fillRate", "1.5", "from 0"},
      {"ads.fillRate", "-0.1", "from 0"},
      {"ads.fillRate", "half", "a number"},
      {"ads.loadDelay", "-1", "0 or more"},
      {"ads.videoLength", "inf", "0 or more"},
      {"ads.interstitialLength", "nan", "0 or more"},
      {"ads.failure", "nofill", "none, noFill, loadFailure, showFailure"},
      {"ads.autoClose", "always", "never, end, early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    try {
      // Only the key under test is set, so no other value can be the cause of the error.
      TestAdSettings::From(MemorySettings{{c.key, c.value}});
      ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.key), std::string::npos) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace rotunda
