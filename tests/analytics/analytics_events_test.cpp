// The event-analytics component over the event-analytics stand-in: the app-open event before the
// first frame, every event's name and parameters with their kinds, the purchase's one text twice.
#include "game/analytics/analytics_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk/json_lines_event_analytics.h"
#include "support/recorder.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

struct EventsScene {
  RecordingLog log;
  JsonLinesEventAnalytics sdk{"", log};
  Scene scene{Services{.log = &log, .eventAnalytics = &sdk}};
  AnalyticsEvents* events = scene.CreateObject("AnalyticsEvents")->AddComponent<AnalyticsEvents>();
};

TEST(AnalyticsEventsTest, TheAppOpenEventGoesBeforeTheFirstFrame) {
  EventsScene s;
  s.scene.Load();
  EXPECT_TRUE(s.sdk.lines().empty());
  // The second frame shows that the event is sent once and not every frame.
  test::RunFrame(s.scene);
  test::RunFrame(s.scene);
  EXPECT_EQ(s.sdk.lines(),
            std::vector<std::string>{R"({"call":"LogEvent","name":"app_open","parameters":{}})"});
}

// Texts stay texts, durations are whole numbers and the rating a float: the SDK keeps the kinds.
TEST(AnalyticsEventsTest, EachOperationSendsItsNameAndParametersOfTheirKinds) {
  // The kinds show in the quotes: the room number "7" is a text, while the rating 2.5 and the
  // duration 15 are bare numbers.
  struct Case {
    const char* name;
    std::function<void(const Services&)> call;
    const char* expectedLine;
  };
  using E = AnalyticsEvents;
  const Case cases[] = {
      {"reward", [](auto& s) { E::AnalyticsRewardClaim(s, "Epic"); },
       R"({"call":"LogEvent","name":"reward_claim_event","parameters":{"reward_type":"Epic"}})"},
      {"rated", [](auto& s) { E::AnalyticsGameRated(s, 2.5f); },
       R"({"call":"LogEvent","name":"Game Rated","parameters":{"Number of stars":2.5}})"},
      {"unlock", [](auto& s) { E::AnalyticsCharacterUnlock(s, "Blinky"); },
       R"({"call":"LogEvent","name":"Character Unlocked","parameters":{"Character ID":"Blinky"}})"},
      {"lose", [](auto& s) { E::AnalyticsGameLose(s, "7", "1", "360"); },
       R"({"call":"LogEvent","name":"game_lose_event","parameters":{"room_number":"7","passed_bosses":"1","recieved_rewards":"360"}})"},
      {"win", [](auto& s) { E::AnalyticsGameWin(s, "6", "2", "520"); },
       R"({"call":"LogEvent","name":"game_win_event","parameters":{"room_number":"6","passed_bosses":"2","recieved_rewards":"520"}})"},
      {"rewarded", [](auto& s) { E::AnalyticsRewardedAd(s, 15); },
       R"({"call":"LogEvent","name":"rewarded_ad_event","parameters":{"watched_duration":15}})"},
      {"interstitial", [](auto& s) { E::AnalyticsInterstatialAd(s, 5); },
       R"({"call":"LogEvent","name":"interstitial_ad_event","parameters":{"watched_duration":5}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventsScene s;
    // The scene is neither loaded nor run, so the event is the only line the SDK holds.
    c.call(s.scene.services());
    EXPECT_EQ(s.sdk.lines(), std::vector<std::string>{c.expectedLine});
  }
  // A program without the SDK sends nothing.
  E::AnalyticsGameLose(Services{}, "1", "0", "0");
}

TEST(AnalyticsEventsTest, APurchaseSendsItsLabelAsBothCurrencyAndValue) {
  EventsScene s;
  s.scene.Load();
  // The label is passed on as it stands, with its comma and currency sign, and not split into an
  // amount and a currency. No frame has run since Load, so app_open is not among the lines.
  s.events->AnalyticsPurchase("0,99 €");
  EXPECT_EQ(
      s.sdk.lines(),
      std::vector<std::string>{
          R"({"call":"LogEvent","name":"ecommerce_purchase","parameters":{"currency":"0,99 €","value":"0,99 €"}})"});
  EXPECT_TRUE(s.log.Contains("Purchase event sent: 0,99 €"));
}

}  // namespace
}  // namespace rotunda
