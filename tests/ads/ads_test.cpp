// The ad components in the run scene over a scripted ad network: the start-up and its launch
// count, the launch interstitial, the watched seconds of videos and interstitials, and what a
// rewarded video pays by its pending placement.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ads/ads_initialization.h"
#include "game/ads/interstatial_ads.h"
#include "game/ads/rewarded_ad.h"
#include "game/analytics/analytics_events.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/legendary_character.h"
#include "game/shell/iap_manager.h"
#include "game/state/saved_state.h"
#include "run/run_scene.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"
#include "support/fake_ad_mediation.h"
#include "support/memory_settings.h"
#include "support/ordered_channels.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// One launch of the game over a store that outlives it: the run scene with the ad components on
// an object made first, as the game's assembly makes them.
struct Launch {
  // Tests reach the fakes they script and read through this scene: its preferences, device, log
  // and menu all belong to the one launch.
  std::unique_ptr<RunScene> s = std::make_unique<RunScene>();
  FakeAdMediation ads;
  MemorySettings settings;
  // These three pointers are set by the constructor and not deleted here.
  AdsInitialization* start = nullptr;
  RewardedAd* rewarded = nullptr;
  InterstatialAds* interstitials = nullptr;

  // Everything that start-up will read is put in place before Load: the carried preferences, the
  // scripted ad network and the settings. A launch writes to its own preferences, so a caller that
  // wants a later launch to see those writes must pass them on.
  explicit Launch(const MemoryPreferences* carried = nullptr, int adDisplayAfter = 0) {
    if (carried) s->preferences.values = carried->values;
    // The scene's whole set of services is taken out, two entries are replaced and the set is put
    // back, so the run scene's other services stay as they were.
    Services services = s->scene.services();
    services.adMediation = &ads;
    services.settings = &settings;
    s->scene.SetServices(services);
    SceneObject* o = s->scene.CreateObject("Ads");
    start = o->AddComponent<AdsInitialization>();
    rewarded = o->AddComponent<RewardedAd>();
    interstitials = o->AddComponent<InterstatialAds>();
    // With the default of 0 no launch interstitial is shown, so tests about other things are not
    // disturbed by one.
    interstitials->adDisplayAfter = adDisplayAfter;
    s->scene.CreateObject("IAP Manager")->AddComponent<IAPManager>();
  }
  // The first frame belongs to loading here, because the tests read the SDK calls and the launch
  // count straight after this call.
  void Load() {
    s->Load();
    s->Frame();
  }
  // Game time past the launch interstitial's half second.
  void PastLaunchDelay() {
    // Forty frames cover the half second as long as each lasts at least 0.0125 s (0.5 / 40).
    for (int i = 0; i < 40; ++i) s->Frame();
  }
  // The default of -1 tells a missing count from a stored 0.
  int SavedLaunches() const { return s->preferences.GetInt(saved::kNumberOfGameOpen.name, -1); }
};

// ---- Start-up -----------------------------------------------------------------------------------

TEST(AdsInitialization, StartsTheSdkInOrderWithTheDeviceIdAndTheKeyFromTheSettings) {
  Launch launch;
  launch.settings.values["ads.appKey"] = "0a1b2c3d";
  launch.s->device.uniqueIdentifier = "device-42";
  launch.Load();

  // The whole list is compared, so an extra, missing or reordered call fails. The banner and the
  // interstitial must come after the start.
  EXPECT_EQ(launch.ads.calls,
            (std::vector<std::string>{"callbacks on", "advertiser id", "validate", "engine version",
                                      "user id", "start", "banner", "interstitial"}));
  EXPECT_EQ(launch.ads.userId, "device-42");
  EXPECT_EQ(launch.ads.appKey, "0a1b2c3d");
  EXPECT_TRUE(launch.s->log.Contains("device-42"));
  EXPECT_FALSE(launch.s->log.Contains("0a1b2c3d"));  // a secret
}

// Each row is a launch of its own. The stored value is compared with exactly 1, not with "anything
// but zero": a stored 2 still loads one banner and one interstitial, as 0 and an absent key do.
TEST(AdsInitialization, OnlyAStoredOneRemovesTheBannerAndTheInterstitial) {
  struct Case {
    const char* name;
    bool stored;
    int value;
    int loads;
  };
  const Case cases[] = {
      {"absent", false, 0, 1}, {"0", true, 0, 1}, {"1", true, 1, 0}, {"2", true, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    // The absent row leaves the key unwritten, so its value of 0 is not used.
    if (c.stored) launch.s->preferences.SetInt(saved::kAdsRemoved.name, c.value);
    launch.Load();
    EXPECT_EQ(launch.ads.bannerLoads, c.loads);
    EXPECT_EQ(launch.ads.interstitialLoads, c.loads);
    // The counter is a static member and outlives each launch. Getting 1 in every row shows that
    // it is set from the saved count, which is missing here, and not raised from the row before.
    EXPECT_EQ(AdsInitialization::numOfGameOpen, 1);  // counted either way
  }
}

TEST(AdsInitialization, CountsLaunchesFromOneAndPassesPauseAndResumeOn) {
  Launch first;
  first.Load();
  EXPECT_EQ(AdsInitialization::numOfGameOpen, 1);
  EXPECT_EQ(first.SavedLaunches(), 1);

  // The second launch takes over the first one's saved count of 1 and raises it to 2.
  Launch second(&first.s->preferences);
  second.Load();
  EXPECT_EQ(AdsInitialization::numOfGameOpen, 2);
  EXPECT_EQ(second.SavedLaunches(), 2);

  second.s->scene.PauseApplication(true);
  second.s->scene.PauseApplication(false);
  // True stands for a pause and false for a resume. Comparing the whole list also shows that
  // start-up itself passed on neither.
  EXPECT_EQ(second.ads.pauses, (std::vector<bool>{true, false}));
}

// ---- The launch interstitial --------------------------------------------------------------------

// Six launches over one store; `ready` says whether an interstitial is ready at each.
std::vector<int> LaunchesShowingAnInterstitial(int adDisplayAfter, std::vector<bool> ready) {
  // One launch runs for each entry of `ready`, and the result holds the numbers, counted from 1,
  // of the launches that showed an interstitial.
  std::vector<int> shown;
  MemoryPreferences store;
  for (std::size_t n = 0; n < ready.size(); ++n) {
    // A new launch brings a new fake network, so its shown count covers this launch alone.
    Launch launch(&store, adDisplayAfter);
    launch.ads.interstitialReady = ready[n];
    launch.Load();
    launch.PastLaunchDelay();
    if (launch.ads.interstitialsShown > 0) shown.push_back(static_cast<int>(n) + 1);
    // The store is updated before the launch is destroyed. Without this step every launch would
    // find no saved count and start again at one.
    store.values = launch.s->preferences.values;
  }
  return shown;
}

// With 3, the counts run 1, 2, 3, the third launch shows one and the count is deleted, so launches
// 4, 5 and 6 count 1, 2, 3 again. If none is ready at the third, the count goes on to 4 and 5,
// which show nothing although an ad is ready, and 6 shows one. So the count must be a multiple of
// the setting, not merely reach it. A setting of 0 shows none and 1 shows one at every launch.
TEST(InterstatialAds, EveryAdDisplayAfterthLaunchShowsOneAndStartsTheCountAgain) {
  // Parentheses ask for seven elements; braces would be read as a list of two values.
  const std::vector<bool> always(7, true);
  EXPECT_EQ(LaunchesShowingAnInterstitial(3, always), (std::vector<int>{3, 6}));
  // None ready at the third: the count goes on, and the next chance is the sixth.
  EXPECT_EQ(LaunchesShowingAnInterstitial(3, {true, true, false, true, true, true, true}),
            (std::vector<int>{6}));
  EXPECT_EQ(LaunchesShowingAnInterstitial(0, always), std::vector<int>{});
  EXPECT_EQ(LaunchesShowingAnInterstitial(1, always), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(InterstatialAds, ShowingOneDeletesTheSavedLaunchCountAfterHalfASecond) {
  MemoryPreferences store;
  // This launch raises the saved 2 to 3, which makes the interstitial due.
  store.SetInt(saved::kNumberOfGameOpen.name, 2);
  Launch launch(&store, 3);
  launch.ads.interstitialReady = true;
  launch.Load();
  EXPECT_EQ(launch.ads.interstitialsShown, 0);  // not before the half second
  EXPECT_EQ(launch.SavedLaunches(), 3);
  launch.PastLaunchDelay();
  EXPECT_EQ(launch.ads.interstitialsShown, 1);
  // The key itself is gone, not set to 0, so the next launch counts from one as a first launch
  // does.
  EXPECT_FALSE(launch.s->preferences.HasKey(saved::kNumberOfGameOpen.name));
}

// ---- Watched seconds ----------------------------------------------------------------------------

DateTime At(int hour, int minute, int second) {
  // Only the time of day is set. The date keeps its default, so any two results lie on the same
  // day.
  DateTime t;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// One table serves both the rewarded video and the interstitial. At 75 s the difference is 1 min
// 15 s, which gives 15, and 60 s gives 0. In the midnight row both times fall on the same date, so
// the difference is minus 23 h 59 min 30 s and its seconds component is -30.
struct WatchCase {
  const char* name;
  DateTime opened, ended;
  int seconds;
};
// The seconds component of the difference, with its sign: not the total.
const WatchCase kWatchCases[] = {
    {"30 s", At(10, 0, 0), At(10, 0, 30), 30}, {"59 s", At(10, 0, 0), At(10, 0, 59), 59},
    {"60 s", At(10, 0, 0), At(10, 1, 0), 0},   {"61 s", At(10, 0, 0), At(10, 1, 1), 1},
    {"75 s", At(10, 0, 0), At(10, 1, 15), 15}, {"over midnight", At(23, 59, 50), At(0, 0, 20), -30},
};

TEST(RewardedAd, WatchedDurationIsTheSecondsComponentFromOpenToReward) {
  for (const WatchCase& c : kWatchCases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.Load();
    // The clock is set before each event is raised, because the duration comes from the device's
    // time at those two moments.
    launch.s->device.now = c.opened;
    launch.ads.onRewardedVideoAdOpenedEvent.Invoke();
    launch.s->device.now = c.ended;
    launch.ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
    EXPECT_EQ(launch.rewarded->watchedDuration, c.seconds);
  }
}

// An interstitial is timed up to its close, where a rewarded video is timed up to its reward.
TEST(InterstatialAds, WatchedDurationIsTheSecondsComponentAndEachCloseLoadsTheNext) {
  for (const WatchCase& c : kWatchCases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.Load();
    // Start-up has already loaded one interstitial, so the count is taken here and only the
    // increase is checked.
    const int loads = launch.ads.interstitialLoads;
    launch.s->device.now = c.opened;
    launch.ads.onInterstitialAdOpenedEvent.Invoke();
    launch.s->device.now = c.ended;
    launch.ads.onInterstitialAdClosedEvent.Invoke();
    EXPECT_EQ(launch.interstitials->watchedDuration, c.seconds);
    EXPECT_EQ(launch.ads.interstitialLoads, loads + 1);
  }
}

// A failed load is not tried again at once, and a failed show does not fetch another ad; the
// unchanged load count covers both.
TEST(InterstatialAds, LoadAndShowFailuresAreLoggedWithTheirCodeAndLoadNothing) {
  Launch launch;
  launch.Load();
  const int loads = launch.ads.interstitialLoads;
  launch.ads.onInterstitialAdLoadFailedEvent.Invoke(AdError{509, "No fill"});
  launch.ads.onInterstitialAdShowFailedEvent.Invoke(AdError{520, "Show failed"});
  EXPECT_TRUE(launch.s->log.Contains("InterstitialAdLoadFailedEvent, code 509: No fill"));
  EXPECT_TRUE(launch.s->log.Contains("InterstitialAdShowFailedEvent, code 520: Show failed"));
  EXPECT_EQ(launch.ads.interstitialLoads, loads);
}

// ---- Payments -----------------------------------------------------------------------------------

TEST(RewardedAd, ShowsOnlyWhenAVideoIsAvailable) {
  Launch launch;
  launch.Load();
  // The availability flag has not been touched yet, so this call must be turned away without
  // showing anything.
  launch.rewarded->ShowRewardedAd();
  EXPECT_EQ(launch.ads.rewardedShown, 0);
  launch.ads.rewardedVideoAvailable = true;
  launch.rewarded->ShowRewardedAd();
  EXPECT_EQ(launch.ads.rewardedShown, 1);
}

// Each reward adds 50, so two take 120 to 220, and the menu's number, its text and the saved value
// must all agree. The placement is set once and serves both rewards.
TEST(RewardedAd, EachEarnCoinsRewardPaysFiftyTokensShownAndSaved) {
  Launch launch;
  launch.Load();
  launch.s->menu->tokens = 120;
  RewardedAdPlace* place =
      launch.s->scene.CreateObject("Free Tokens")->AddComponent<RewardedAdPlace>();
  place->adPlace = RewardedAd::AdPlace::EarnCoins;
  place->SetAdPlace();
  launch.ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
  launch.ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
  EXPECT_EQ(launch.s->menu->tokens, 220);
  EXPECT_EQ(launch.s->menu->reward->text, "220");
  EXPECT_EQ(launch.s->preferences.GetInt(saved::kCurrentTokens.name), 220);
  // The counters are indexed by placement: 0 is used for EarnCoins, 1 for UnlockLegendaryCharacter
  // and 3 for GameLost in these tests.
  EXPECT_EQ(launch.rewarded->rewardsPaid[0], 2);
}

// Payment hangs on the rewarded event alone. Neither a failed show nor an open followed by a close
// changes the 40 tokens.
TEST(RewardedAd, AShowFailureOrAVideoClosedEarlyPaysNothing) {
  Launch launch;
  launch.Load();
  launch.s->menu->tokens = 40;
  launch.ads.onRewardedVideoAdShowFailedEvent.Invoke(AdError{520, "Show failed"});
  launch.ads.onRewardedVideoAdOpenedEvent.Invoke();
  launch.ads.onRewardedVideoAdClosedEvent.Invoke();  // no rewarded event before it
  EXPECT_EQ(launch.s->menu->tokens, 40);
  EXPECT_TRUE(launch.s->log.Contains("RewardedVideoAdShowFailedEvent, code 520: Show failed"));
}

// The placement last set pays, even for a video that no control of its own started.
TEST(RewardedAd, ThePendingPlacementSurvivesBetweenVideos) {
  Launch launch;
  launch.Load();
  RewardedAdPlace* lost = launch.s->scene.CreateObject("Lose")->AddComponent<RewardedAdPlace>();
  lost->adPlace = RewardedAd::AdPlace::GameLost;
  lost->SetAdPlace();
  launch.ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
  // The pending placement is a static member, read here through the class, and paying out does not
  // reset it.
  EXPECT_EQ(RewardedAd::adPlace, RewardedAd::AdPlace::GameLost);
  // No lose screen shows: nothing continues, nothing is paid, and the game goes on.
  EXPECT_EQ(launch.rewarded->rewardsPaid[3], 0);
  EXPECT_TRUE(launch.s->log.Contains("no lose screen showing"));
  // SetAdPlace is not called again before this second reward, so the placement must have stayed
  // from the first.
  launch.ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
  EXPECT_EQ(RewardedAd::adPlace, RewardedAd::AdPlace::GameLost);
}

// The panel's object is found by its name only while it shows; a reward meanwhile pays nothing.
TEST(RewardedAd, AnUnlockLegendaryCharacterRewardCountsAVideoOnlyWhileTheLegendaryPanelShows) {
  Launch launch;
  Scene& scene = launch.s->scene;
  SceneObject* entry = scene.CreateObject("Legendary 0");
  entry->AddComponent<Image>();
  entry->AddComponent<Button>();
  auto* icon = entry->AddComponent<LegendaryCharacterIcon>();
  // The character's name becomes the front of the saved key, "0 Videos Watched".
  icon->charName = "0";
  // This is the 3 in the "1/3" expected at the end.
  icon->maxVideosNum = 3;
  SceneObject* object = scene.CreateObject(std::string(LegendaryCharacterPanel::kObjectName));
  // The panel is hidden before the scene loads, so the first reward finds it not showing.
  object->SetActive(false);
  auto* panel = object->AddComponent<LegendaryCharacterPanel>();
  panel->legendaryCharacterImage = scene.CreateObject("Picture", object)->AddComponent<Image>();
  panel->watchVideosTxt = scene.CreateObject("Progress", object)->AddComponent<Text>();
  panel->iapButton = scene.CreateObject("Purchase", object)->AddComponent<PurchaseButton>();
  panel->icons = {icon};
  launch.Load();
  RewardedAdPlace* place = scene.CreateObject("Watch")->AddComponent<RewardedAdPlace>();
  place->adPlace = RewardedAd::AdPlace::UnlockLegendaryCharacter;
  place->SetAdPlace();

  // The placement is set but the panel is hidden: the log says so, the counter stays at 0 and no
  // key is written.
  launch.ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
  EXPECT_TRUE(launch.s->log.Contains("no legendary panel showing; nothing paid"));
  EXPECT_EQ(launch.rewarded->rewardsPaid[1], 0);
  EXPECT_FALSE(launch.s->preferences.HasKey("0 Videos Watched"));

  // Showing the panel is the only change between the two rewards. The placement is still pending
  // from before.
  object->SetActive(true);
  launch.ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
  EXPECT_EQ(launch.rewarded->rewardsPaid[1], 1);
  EXPECT_EQ(launch.s->preferences.GetInt("0 Videos Watched"), 1);
  EXPECT_EQ(panel->watchVideosTxt->text, "1/3");
}

// ---- Reports ------------------------------------------------------------------------------------

// A launch whose reports go to the ordered channels, with the analytics components made first.
struct ReportingLaunch : Launch {
  OrderedChannels channels;

  // The base constructor has already run, so the scene, the settings and both ad components exist
  // and can be given the attribution component here.
  ReportingLaunch() {
    AttributionInitialization* attribution = channels.Install(s->scene, settings);
    rewarded->attributionInitialization = attribution;
    interstitials->attributionInitialization = attribution;
    // Both components sit on one object here, with one tracker.
    rewarded->gameObject()->AddComponent<OrderedChannels::Tracker>()->order = &channels.order;
  }
  // The static pointer is cleared so that a later test does not find a component whose scene is
  // gone. This body runs before the channels and the scene are destroyed.
  ~ReportingLaunch() { QuillonAnalytics::instance = nullptr; }
};

// Own record, tracker, attribution, event analytics: the order of every report.
TEST(RewardedAd, AWatchedVideoIsReportedToEveryChannelInOrder) {
  ReportingLaunch launch;
  launch.Load();
  launch.channels.order.clear();  // the launch's own records
  launch.ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
  // One shared list records every channel, which is what makes the order between different
  // channels visible.
  EXPECT_EQ(launch.channels.order,
            (std::vector<std::string>{"own:RewardedADCompleted", "tracker",
                                      "attribution:Rewarded_ad", "analytics:rewarded_ad_event"}));
}

TEST(InterstatialAds, AClosedInterstitialIsReportedToEveryChannelInOrder) {
  ReportingLaunch launch;
  launch.Load();
  launch.channels.order.clear();
  // No opened event comes first, because only the names and the order of the reports are checked
  // here, not the duration.
  launch.ads.onInterstitialAdClosedEvent.Invoke();
  EXPECT_EQ(launch.channels.order, (std::vector<std::string>{"own:InterstitialAD", "tracker",
                                                             "attribution:Interstitial_ad",
                                                             "analytics:interstitial_ad_event"}));
}

}  // namespace
}  // namespace rotunda
