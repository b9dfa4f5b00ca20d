// The ad network with no fill: it keeps what it is told, answers no to every question and raises
// no event whatever it is asked to do.
#include "sdk/unfilled_ad_mediation.h"

#include <gtest/gtest.h>

#include "support/recording_log.h"

namespace rotunda {
namespace {

// Counts every event the SDK raises.
int ListenToAll(AdMediation& ads, int& raised) {
  // The generic parameter pack takes whatever arguments an event passes, so one counter fits all
  // the signatures. It holds a reference to the caller's variable, which must live as long as
  // events can be raised.
  const auto count = [&raised](auto&&...) { ++raised; };
  int listeners = 0;
  const auto add = [&](auto& event) {
    event.AddListener(count);
    ++listeners;
  };
  // The comma puts two registrations in one statement: eleven statements make the 22 that the test
  // expects.
  add(ads.onBannerAdLoadedEvent), add(ads.onBannerAdLoadFailedEvent);
  add(ads.onBannerAdClickedEvent), add(ads.onBannerAdScreenPresentedEvent);
  add(ads.onBannerAdScreenDismissedEvent), add(ads.onBannerAdLeftApplicationEvent);
  add(ads.onInterstitialAdReadyEvent), add(ads.onInterstitialAdLoadFailedEvent);
  add(ads.onInterstitialAdShowSucceededEvent), add(ads.onInterstitialAdShowFailedEvent);
  add(ads.onInterstitialAdClickedEvent), add(ads.onInterstitialAdOpenedEvent);
  add(ads.onInterstitialAdClosedEvent), add(ads.onInterstitialAdRewardedEvent);
  add(ads.onRewardedVideoAdOpenedEvent), add(ads.onRewardedVideoAdClosedEvent);
  add(ads.onRewardedVideoAvailabilityChangedEvent), add(ads.onRewardedVideoAdStartedEvent);
  add(ads.onRewardedVideoAdEndedEvent), add(ads.onRewardedVideoAdRewardedEvent);
  add(ads.onRewardedVideoAdShowFailedEvent), add(ads.onRewardedVideoAdClickedEvent);
  // The number lets the caller notice a registration dropped from the list, which would otherwise
  // weaken the check for silence without failing.
  return listeners;
}

TEST(UnfilledAdMediation, KeepsStartAndUserIdAndOtherwiseHasNothingToShow) {
  RecordingLog log;
  UnfilledAdMediation ads(log);
  int raised = 0;
  // Listening starts before the first call, so an event raised as early as Start would be counted.
  ASSERT_EQ(ListenToAll(ads, raised), 22);

  ads.SetClientSideCallbacks(true);
  ads.ValidateIntegration();
  ads.SetUserId("player-42");
  ads.Start("1a2b3c4d");
  // Loading is requested before showing, so the answers below hold even after a request and not
  // just for an untouched object.
  ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  ads.LoadInterstitial();
  ads.ShowInterstitial();
  ads.ShowRewardedVideo();
  ads.OnApplicationPause(true);

  EXPECT_FALSE(ads.IsRewardedVideoAvailable());
  EXPECT_FALSE(ads.IsInterstitialReady());
  EXPECT_EQ(raised, 0);
  EXPECT_TRUE(ads.started());
  EXPECT_EQ(ads.appKey(), "1a2b3c4d");
  EXPECT_EQ(ads.userId(), "player-42");
  EXPECT_TRUE(ads.clientSideCallbacks());
  EXPECT_TRUE(ads.AdvertiserId().empty());
  // Exactly three lines, all informational: asking for advertisements that never arrive is normal
  // here and gives no warning.
  EXPECT_EQ(log.levels, (std::vector<LogLevel>{LogLevel::Info, LogLevel::Info, LogLevel::Info}));
  EXPECT_TRUE(log.Contains("'1a2b3c4d'"));
  EXPECT_TRUE(log.Contains("'player-42'"));
}

TEST(UnfilledAdMediation, WarnsOfABadAppKeyAndOfASecondStart) {
  struct Case {
    const char* name;
    const char* key;
    bool warned;
  };
  // Each warned row breaks the rule in its own way: upper-case letters, seven digits instead of
  // eight, a final "g" outside the hexadecimal range, and no characters at all.
  const Case cases[] = {
      {"EightLowerHexDigits", "0123abcd", false},
      {"UpperCase", "0123ABCD", true},
      {"TooShort", "0123abc", true},
      {"NotHex", "0123abcg", true},
      {"Empty", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    UnfilledAdMediation ads(log);
    ads.Start(c.key);
    EXPECT_EQ(log.Contains("8 lower-case hexadecimal"), c.warned);
  }

  RecordingLog log;
  UnfilledAdMediation ads(log);
  ads.Start("0123abcd");
  // The second key is well formed, so the warning can only come from the repeated start. The first
  // key has to stay in force.
  ads.Start("ffffffff");
  EXPECT_EQ(ads.appKey(), "0123abcd") << "started once per launch";
  EXPECT_TRUE(log.Contains("once per launch"));
}

}  // namespace
}  // namespace rotunda
