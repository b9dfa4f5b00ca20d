// The attribution component over the attribution stand-in: its start-up order with the identity
// just made, the developer key's handling, every event, the revenue digits with the own purchase
// record after the attribution event, and the push token's path to the SDK.
#include "game/analytics/attribution_initialization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/analytics/quillon_analytics.h"
#include "platform/service_settings.h"
#include "sdk/generated_push_messaging.h"
#include "sdk/json_lines_attribution.h"
#include "support/fake_device.h"
#include "support/fake_web_requests.h"
#include "support/memory_preferences.h"
#include "support/memory_settings.h"
#include "support/recorder.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

constexpr const char* kKey = "AbCdEfGhIjKlMnOpQrStUv";  // 22 letters and digits

// The own analytics first (it makes the identity), then the attribution component, over the
// attribution and push stand-ins; the developer key is set to kKey.
struct AttributionScene {
  RecordingLog log;
  MemoryPreferences preferences;
  FakeDevice device;
  FakeWebRequests web;
  MemorySettings settings;
  JsonLinesAttribution attribution{"", log};
  GeneratedPushMessaging push{7, log};
  // The scene holds pointers to the members above it. Being declared after them, it is destroyed
  // before them, so its components never outlive the services they use.
  std::unique_ptr<Scene> scene = std::make_unique<Scene>(Services{.log = &log,
                                                                  .preferences = &preferences,
                                                                  .device = &device,
                                                                  .webRequests = &web,
                                                                  .attribution = &attribution,
                                                                  .pushMessaging = &push,
                                                                  .settings = &settings});
  AttributionInitialization* component = nullptr;

  AttributionScene() {
    settings.values = {{"analytics.url", "https://analytics.example.com/default/QuillonAnalytics"},
                       {"attribution.developerKey", kKey}};
    scene->CreateObject("QuillonAnalytics")->AddComponent<QuillonAnalytics>();
    component = scene->CreateObject(std::string(AttributionInitialization::kObjectName))
                    ->AddComponent<AttributionInitialization>();
    push.Attach(*scene);
  }
  void Load() { scene->Load(); }
  void Frame() { test::RunFrame(*scene); }
  // Loads and runs the first frame, after which the SDK is started; returns the lines from here.
  std::size_t Started() {
    Load();
    Frame();
    // The value is meant for LinesFrom, which then leaves out the start-up lines.
    return attribution.lines().size();
  }
  // Copies the lines from `first` to the end. `first` must not be greater than the number of
  // lines; when it is equal, the result is empty.
  std::vector<std::string> LinesFrom(std::size_t first) const {
    return {attribution.lines().begin() + first, attribution.lines().end()};
  }
  // Gives the index of the first log line that contains the text, or -1 if there is none, so a
  // caller must check the result before using it as an index.
  std::ptrdiff_t LogIndex(std::string_view text) const {
    const auto it = std::find_if(log.lines.begin(), log.lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    });
    return it == log.lines.end() ? -1 : it - log.lines.begin();
  }
};

std::string StartLine(std::string_view callbackObject) {
  // The delimiter j is needed because the text holds a closing bracket followed by a quote, in
  // "(set)", which would end a plain raw string there.
  return R"j({"call":"Start","developerKey":"(set)","callbackObject":")j" +
         std::string(callbackObject) + R"("})";
}

TEST(AttributionInitializationTest, StartUpGivesTheKeyTheIdentityJustMadeAndTheAppIdThenStarts) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> settings;  // besides the developer key
    const char* sceneKey;                         // set on the component before Load
    const char* expectedKey;
    const char* expectedAppId;
    const char* expectedCallbackObject;
  };
  const char* kSceneKey = "ZyXwVuTsRqPoNmLkJiHgFe";
  const Case cases[] = {
      {"defaults", {}, "", kKey, "org.rotunda.game", "Attribution Callbacks"},
      {"from the settings",
       {{"attribution.appId", "com.example.rotunda"}, {"attribution.callbackObject", "Receiver"}},
       "",
       kKey,
       "com.example.rotunda",
       "Receiver"},
      {"a key set in the scene wins",
       {},
       kSceneKey,
       kSceneKey,
       "org.rotunda.game",
       "Attribution Callbacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttributionScene s;
    // insert keeps an entry that is already present, so a row can add settings but cannot replace
    // the developer key set by the constructor.
    s.settings.values.insert(c.settings.begin(), c.settings.end());
    // In the last row the settings still hold kKey, so the expected key shows that the scene's own
    // key goes before it.
    s.component->attributionKey = c.sceneKey;
    s.Load();
    EXPECT_TRUE(s.attribution.lines().empty());  // it starts before the first frame, not at Load
    s.Frame();

    // The identity is made during start-up, so it can be read only now, and the expected line is
    // built from it.
    const std::string id = s.preferences.GetString("PlayerGUID");
    // Stops the test here, since the comparison below would mean little without an identity.
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(s.attribution.lines(),
              (std::vector<std::string>{
                  R"j({"call":"SetDeveloperKey","developerKey":"(set)"})j",
                  R"({"call":"SetCustomerUserId","userId":")" + id + R"("})",
                  R"({"call":"SetAppId","appId":")" + std::string(c.expectedAppId) + R"("})",
                  StartLine(c.expectedCallbackObject)}));
    // The recorded lines show only "(set)", so the key really given is read from the SDK, and the
    // log is then searched to show that the key was not written there.
    EXPECT_EQ(s.attribution.developerKey(), c.expectedKey);
    EXPECT_TRUE(s.attribution.started());
    EXPECT_FALSE(s.log.Contains(c.expectedKey));
  }
}

// Without a key the SDK is not started and no token is passed on; the events still reach it,
// which decides what an unstarted SDK does with them.
TEST(AttributionInitializationTest, WithoutADeveloperKeyOneWarningNamesTheSettingAndNothingStarts) {
  AttributionScene s;
  s.settings.values.erase("attribution.developerKey");
  s.Load();
  // Runs one frame more than the token needs, so the token has certainly been raised and the empty
  // list of lines shows that it was held back.
  for (int i = 0; i < GeneratedPushMessaging::kFramesBeforeToken + 1; ++i) s.Frame();
  ASSERT_TRUE(s.push.delivered());

  EXPECT_TRUE(s.attribution.lines().empty());
  EXPECT_FALSE(s.attribution.started());
  const std::ptrdiff_t warning = s.LogIndex("attribution SDK not started");
  // Must hold before the index is used on the log's lines and levels below.
  ASSERT_GE(warning, 0);
  EXPECT_NE(s.log.lines[warning].find("attribution.developerKey"), std::string::npos);
  EXPECT_EQ(s.log.levels[warning], LogLevel::Warning);

  // The event is sent although the SDK was never started, and it is the first line the SDK gets.
  s.component->OnClaimReward("Common");
  EXPECT_EQ(s.attribution.lines().size(), 1u);
}

TEST(AttributionInitializationTest, EachOperationSendsItsEventWithItsParametersInOrder) {
  struct Case {
    const char* name;
    std::function<void(AttributionInitialization&)> call;
    const char* expectedLine;
  };
  const Case cases[] = {
      {"claim", [](auto& a) { a.OnClaimReward("Rare"); },
       R"({"call":"SendEvent","name":"Reward_claimed","parameters":{"af_reward_type":"Rare"}})"},
      {"unlock", [](auto& a) { a.OnUnlockCharacter("Blinky"); },
       R"({"call":"SendEvent","name":"Character_unlocked","parameters":{"af_character_name":"Blinky"}})"},
      {"lose", [](auto& a) { a.OnLoseGame("7", "1", "360"); },
       R"({"call":"SendEvent","name":"Game_lost","parameters":{"af_room_number":"7","af_passed_bosses":"1","af_recieved_rewards":"360"}})"},
      {"kill boss 2", [](auto& a) { a.OnKillBoss("6", "2", "520"); },
       R"({"call":"SendEvent","name":"Killed_Boss_2","parameters":{"af_room_number":"6","af_passed_bosses":"2","af_recieved_rewards":"520"}})"},
      {"kill boss 10", [](auto& a) { a.OnKillBoss("31", "10", "9000"); },
       R"({"call":"SendEvent","name":"Killed_Boss_10","parameters":{"af_room_number":"31","af_passed_bosses":"10","af_recieved_rewards":"9000"}})"},
      {"rewarded", [](auto& a) { a.OnWatchRewardedAd("15"); },
       R"({"call":"SendEvent","name":"Rewarded_ad","parameters":{"af_watched_duration":"15"}})"},
      {"interstitial", [](auto& a) { a.OnWatchInterstitialAd("5"); },
       R"({"call":"SendEvent","name":"Interstitial_ad","parameters":{"af_watched_duration":"5"}})"},
      {"rated 2.5", [](auto& a) { a.OnGameRated(2.5f); },
       R"({"call":"SendEvent","name":"af_rate","parameters":{"af_rating_value":"2.5"}})"},
      {"rated 5", [](auto& a) { a.OnGameRated(5.0f); },
       R"({"call":"SendEvent","name":"af_rate","parameters":{"af_rating_value":"5"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttributionScene s;
    // Taken after start-up, so the expected list holds the one event and none of the start-up
    // calls.
    const std::size_t first = s.Started();
    c.call(*s.component);
    EXPECT_EQ(s.LinesFrom(first), std::vector<std::string>{c.expectedLine});
  }
}

// The revenue keeps the label's digits only; the own record, sent after, keeps the label as is.
TEST(AttributionInitializationTest, APurchaseSendsTheLabelsDigitsThenTheOwnRecord) {
  struct Case {
    const char* label;
    const char* revenue;
  };
  // Separators, spaces and signs are dropped and a leading zero stays: "0,99 €" gives "099" and
  // "+1 299,00 ₽" gives "129900". A label without digits gives an empty revenue, and the event is
  // still sent.
  const Case cases[] = {
      {"0,99 €", "099"}, {"4,99 €", "499"}, {"$0.99", "099"},
      {"", ""},          {"Free", ""},      {"+1 299,00 ₽", "129900"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AttributionScene s;
    const std::size_t first = s.Started();
    // Counted after start-up, so that only the purchase's own post is measured.
    const std::size_t posts = s.web.requests.size();
    s.component->OnPurchase(c.label, "tokens_500");

    EXPECT_EQ(
        s.LinesFrom(first),
        std::vector<std::string>{
            R"({"call":"SendEvent","name":"af_purchase","parameters":{"af_revenue":")" +
            std::string(c.revenue) + R"(","af_quantity":"1","af_content_id":"tokens_500"}})"});
    // Exactly one post is added. The check stops the test on failure, because the lines below read
    // the last request.
    ASSERT_EQ(s.web.requests.size(), posts + 1);
    EXPECT_NE(s.web.requests.back().body.find(R"("EventType":2,"EventNameString":"ItemPurchased")"),
              std::string::npos);
    EXPECT_NE(
        s.web.requests.back().body.find(
            R"("eventParams":[{"Key":"Item Name","Value":"tokens_500"},{"Key":"Price","Value":")" +
            std::string(c.label) + R"("}])"),
        std::string::npos);
    // The SDK's lines and the web posts are kept in separate lists, so the order between the two
    // is read from the log they share.
    EXPECT_LT(s.LogIndex("event af_purchase"), s.LogIndex("ItemPurchased"));
  }
}

TEST(AttributionInitializationTest, ThePushTokenReachesTheSdkOnceAFewFramesAfterStartUp) {
  AttributionScene s;
  const std::size_t first = s.Started();
  // Started has already run frame 1, so the loop stops one frame short of the token. If the
  // constant were 5, it would run frames 2, 3 and 4, and the single frame after it would be the
  // fifth.
  for (int frame = 2; frame < GeneratedPushMessaging::kFramesBeforeToken; ++frame) s.Frame();
  EXPECT_EQ(s.LinesFrom(first).size(), 0u);

  s.Frame();
  const std::string token = s.push.token();
  // The token is 64 lower-case hexadecimal digits.
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_EQ(s.LinesFrom(first),
            std::vector<std::string>{R"({"call":"SetUninstallToken","token":")" + token + R"("})"});

  // Further frames must not pass the token on a second time.
  for (int i = 0; i < 5; ++i) s.Frame();
  EXPECT_EQ(s.LinesFrom(first).size(), 1u);

  RecordingLog log;
  EXPECT_EQ(GeneratedPushMessaging(7, log).token(), token);
  EXPECT_NE(GeneratedPushMessaging(8, log).token(), token);
}

// The push SDK outlives the scene in the program; a token raised after the component went must
// not reach it.
TEST(AttributionInitializationTest, ATokenAfterTheComponentWentIsIgnored) {
  RecordingLog log;
  // Declared outside the block so that it is still alive when the scene and its component are
  // gone.
  GeneratedPushMessaging push(7, log);
  {
    AttributionScene s;
    s.scene->SetServices([&] {
      Services services = s.scene->services();
      services.pushMessaging = &push;
      return services;
    }());
    s.Started();
  }
  for (int i = 0; i < GeneratedPushMessaging::kFramesBeforeToken; ++i) push.Advance();
  // Shows that the token really was raised, so the test did go through the case of a receiver that
  // no longer exists.
  EXPECT_TRUE(push.delivered());
}

}  // namespace
}  // namespace rotunda
