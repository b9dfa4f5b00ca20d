// The own analytics channel: the identity string's pieces, the record's completion and its body
// byte for byte, start-up with and without a stored identity, the upload with its log lines and
// counts, the endpoint rule, and scene-configured records.
#include "game/analytics/quillon_analytics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service_settings.h"
#include "support/fake_device.h"
#include "support/fake_web_requests.h"
#include "support/memory_preferences.h"
#include "support/memory_settings.h"
#include "support/recorder.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

using EventName = QuillonAnalytics::EventName;
using Record = QuillonAnalytics::QuillonGenericEvent;

// An https address, so it passes the endpoint rule checked further down. Uploads are caught by the
// web double, so nothing is sent to it.
constexpr const char* kUrl = "https://analytics.example.com/default/QuillonAnalytics";

// Settings whose every read fails, as a key holding an object does.
class UnreadableSettings : public ServiceSettings {
 public:
  // The key goes into the message because the upload's one "off" line in the log repeats this
  // text, which a later test looks for.
  std::optional<std::string> Text(std::string_view key) const override {
    throw SettingsError("settings.json: " + std::string(key) + " holds an object; expected a text");
  }
  // Number and flag reads give back the caller's fallback, so a failure seen with these settings
  // comes from a text read alone.
  double Number(std::string_view, double fallback) const override { return fallback; }
  bool Flag(std::string_view, bool fallback) const override { return fallback; }
};

Record Of(EventName kind) {
  Record record;
  record.EventType = kind;
  return record;
}

// For the tests that set the identity by hand, with no component whose going clears it.
struct IdentitySetByHand {
  // playerGUID is static and outlives a test, so a value left behind would show up in the next
  // one. A destructor clears it even when a failed ASSERT returns early.
  ~IdentitySetByHand() { QuillonAnalytics::playerGUID.clear(); }
};

// A scene with the analytics component over doubles; the endpoint is set to kUrl.
struct AnalyticsScene {
  // The doubles are declared before the scene because the scene is handed their addresses. Members
  // are destroyed in reverse order, so the scene and its components go first and can still use the
  // doubles while they shut down.
  RecordingLog log;
  MemoryPreferences preferences;
  FakeDevice device;
  FakeWebRequests web;
  MemorySettings settings;
  Scene scene{Services{.log = &log,
                       .preferences = &preferences,
                       .device = &device,
                       .webRequests = &web,
                       .settings = &settings}};
  // Null until Load; the scene's object holds the component, so nothing here deletes it.
  QuillonAnalytics* analytics = nullptr;

  // The endpoint is set at construction, which leaves a test room to change settings, preferences
  // or device before it calls Load.
  AnalyticsScene() { settings.values["analytics.url"] = kUrl; }

  // Start-up runs inside this call: the identity is chosen and the first record goes out before it
  // returns. Whatever should influence them has to be in place beforehand, and in tests that
  // upload, request 0 is that start-up record.
  void Load() {
    analytics = scene.CreateObject("QuillonAnalytics")->AddComponent<QuillonAnalytics>();
    scene.Load();
  }
  void Frame() { test::RunFrame(scene); }
  // Counts matching lines, not matches: a line that holds the text twice still counts once.
  int LinesWith(std::string_view text) const {
    return static_cast<int>(std::count_if(log.lines.begin(), log.lines.end(), [&](auto& line) {
      return line.find(text) != std::string::npos;
    }));
  }
};

// ---- The identity string ----------------------------------------------------------------------

DateTime Utc(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
  return DateTime{year, month, day, hour, minute, second, ms};
}

// Accepts one to eight digits, the width of a 32-bit number, and refuses lower case. The empty
// text needs its own check, since all_of is true for an empty range.
bool IsUpperHex(std::string_view text) {
  return !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  });
}

// The pieces are language, platform, model, system, seconds, microseconds since start-up, a random
// number and the device identifier. Seconds count from 08:00 on 1 January 1970: 2024-01-13
// 05:44:35 is 1705124675 from midnight, less 28800 gives 1705095875, or 65A1B2C3. Two seconds of
// uptime are 2000000 microseconds, or 1E8480.
TEST(QuillonAnalyticsTest, TheIdentityStringJoinsTheDeviceFactsAndTheClocks) {
  struct Case {
    const char* name;
    std::string model;
    DateTime utc;
    double sinceStartup;
    std::string expectedPrefix;  // through the separator before the random piece
  };
  const std::string facts = "English-SamplePlatform-";
  // Halves go to the even neighbour: 1705095874.5 becomes ...874 (C2) while 1705095875.5 becomes
  // ...876 (C4), and -0.5 becomes 0. Midnight in 1970 lies 28800 seconds before the starting
  // point, and -28800 in 32 bits is FFFF8F80.
  const Case cases[] = {
      {"the sample clocks", "Sample Phone", Utc(2024, 1, 13, 5, 44, 35), 2.0,
       facts + "Sample Phone-Sample OS 10-65A1B2C3-1E8480-"},
      {"a half second rounds down to the even neighbour", "PC", Utc(2024, 1, 13, 5, 44, 34, 500),
       2.0, facts + "PC-Sample OS 10-65A1B2C2-1E8480-"},
      {"a half second rounds up to the even neighbour", "PC", Utc(2024, 1, 13, 5, 44, 35, 500), 2.0,
       facts + "PC-Sample OS 10-65A1B2C4-1E8480-"},
      {"the clock counts from 08:00, not midnight", "PC", Utc(1970, 1, 1, 8, 0, 1), 1.0,
       facts + "PC-Sample OS 10-1-F4240-"},
      {"before 08:00 on 1 January 1970 gives two's complement", "PC", Utc(1970, 1, 1, 0, 0, 0), 0.0,
       facts + "PC-Sample OS 10-FFFF8F80-0-"},
      {"half a second before the epoch rounds to zero", "PC", Utc(1970, 1, 1, 7, 59, 59, 500), 0.0,
       facts + "PC-Sample OS 10-0-0-"},
      {"2.5 microseconds round down to 2", "PC", Utc(1970, 1, 1, 8, 0, 0), 2.5e-6,
       facts + "PC-Sample OS 10-0-2-"},
      {"3.5 microseconds round up to 4", "PC", Utc(1970, 1, 1, 8, 0, 0), 3.5e-6,
       facts + "PC-Sample OS 10-0-4-"},
      {"a model with its own dashes adds them", "SM-G991B", Utc(2024, 1, 13, 5, 44, 35), 2.0,
       facts + "SM-G991B-Sample OS 10-65A1B2C3-1E8480-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each pass, so the check on playerGUID below cannot be met by the identity of
    // the case before.
    IdentitySetByHand identity;
    FakeDevice device;
    device.platform = "SamplePlatform";
    device.model = c.model;
    device.operatingSystem = "Sample OS 10";
    device.uniqueIdentifier = "0123456789abcdef";
    device.now = c.utc;
    device.sinceStartup = c.sinceStartup;
    RecordingLog log;

    // Called directly with a device and a log, without a scene. Besides returning the text it
    // stores it in playerGUID and logs it, and the last two checks hold all three to the same
    // value.
    const std::string id = QuillonAnalytics::GetUniqueID(device, &log);

    const std::string suffix = "-0123456789abcdef";
    // These two must be ASSERTs: the substr below takes both lengths off the whole, which only
    // makes sense once the prefix and suffix are known to be there.
    ASSERT_TRUE(id.starts_with(c.expectedPrefix)) << id;
    ASSERT_TRUE(id.ends_with(suffix)) << id;
    // The random piece is what remains between the known ends. Splitting at dashes would not find
    // it, because a model such as SM-G991B brings dashes of its own.
    const std::string random =
        id.substr(c.expectedPrefix.size(), id.size() - c.expectedPrefix.size() - suffix.size());
    ASSERT_TRUE(IsUpperHex(random)) << random;
    // The random number stays below one billion, 3B9ACA00 in hex, so it never needs more than
    // eight digits. The hex check above comes first because stoul throws on text without digits.
    EXPECT_LT(std::stoul(random, nullptr, 16), 1000000000u);
    EXPECT_EQ(QuillonAnalytics::playerGUID, id);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Generated Unique ID: " + id});
  }
}

// ---- The record -------------------------------------------------------------------------------

TEST(QuillonAnalyticsTest, UpdateValuesFillsTheFactsAndLeavesTheCallersFields) {
  // Declared first so that the identities assigned by hand below are cleared however the test
  // ends.
  IdentitySetByHand identity;
  FakeDevice device;
  device.productName = "Rotunda";
  device.version = "0.1.0";
  device.buildIdentifier = "9f3c2a1b7d4e";
  device.batteryLevel = 0.85f;
  device.region = "GB";
  // The record takes its DeviceID from this static, not from the device passed to UpdateValues.
  QuillonAnalytics::playerGUID = "first-id";

  Record record;
  record.EventType = EventName::GameOver;
  record.eventParams = {{"Room Number", "7"}};
  // Fills the record in place. EventType and eventParams belong to the caller and must come
  // through unchanged, while the name text is derived from EventType.
  record.UpdateValues(device);

  EXPECT_EQ(record.EventNameString, "GameOver");
  EXPECT_EQ(record.GameName, "Rotunda");
  EXPECT_EQ(record.DeviceID, "first-id");
  // The version and the build identifier are joined by a dot: "0.1.0" and "9f3c2a1b7d4e".
  EXPECT_EQ(record.GameVersion, "0.1.0.9f3c2a1b7d4e");
  EXPECT_EQ(record.BatteryLevel, "0.85");
  EXPECT_EQ(record.Country, "United Kingdom");
  EXPECT_EQ(record.EventType, EventName::GameOver);
  EXPECT_EQ(record.eventParams, (std::vector<Record::EventParams>{{"Room Number", "7"}}));

  // A record sent again carries fresh values.
  device.batteryLevel = 0.5f;
  // The second pass changes the identity, battery and kind together, so a fact that UpdateValues
  // filled only when empty would keep its old text and fail here.
  QuillonAnalytics::playerGUID = "second-id";
  record.EventType = EventName::LevelCompleted;
  record.UpdateValues(device);
  EXPECT_EQ(record.BatteryLevel, "0.5");
  EXPECT_EQ(record.DeviceID, "second-id");
  EXPECT_EQ(record.EventNameString, "LevelCompleted");
}

// The battery text is the shortest one for a float: 0.1f widened to double would print as
// 0.10000000149, yet "0.1" is expected, and whole values carry no decimal point. Region codes
// match in either case, as "de" shows, and an empty region gives an empty country.
TEST(QuillonAnalyticsTest, BatteryAndCountryTextsFollowTheDevice) {
  struct Case {
    float battery;
    const char* region;
    const char* batteryText;
    const char* country;
  };
  const Case cases[] = {
      {0.85f, "US", "0.85", "United States"},
      {-1.0f, "GB", "-1", "United Kingdom"},  // no battery reading
      {1.0f, "de", "1", "Germany"},
      {0.1f, "XK", "0.1", "XK"},  // outside the table: the code itself
      {0.25f, "", "0.25", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batteryText);
    FakeDevice device;
    device.batteryLevel = c.battery;
    device.region = c.region;
    Record record;
    record.UpdateValues(device);
    EXPECT_EQ(record.BatteryLevel, c.batteryText);
    EXPECT_EQ(record.Country, c.country);
  }
}

// The sample body, member for member.
TEST(QuillonAnalyticsTest, TheBodyMatchesTheSampleByteForByte) {
  // A fixed identity is what makes a byte-for-byte comparison possible, since a generated one
  // holds a random piece.
  IdentitySetByHand identity;
  FakeDevice device;
  device.productName = "Sample Game";
  device.version = "1.0.3";
  device.buildIdentifier = "fedcba9876543210fedcba9876543210";
  device.batteryLevel = 0.85f;
  device.region = "GB";
  QuillonAnalytics::playerGUID =
      "English-SamplePlatform-Sample Phone-Sample OS 10-65A1B2C3-1E8480-2FAF080-"
      "0123456789abcdef0123456789abcdef";

  Record record;
  record.EventType = EventName::GameOver;
  record.eventParams = {{"Room Number", "7"}, {"Bosses Passed", "1"}, {"Tokens Received", "360"}};
  record.UpdateValues(device);

  // The whole text is compared, so member order, the lack of spaces, the bare number for EventType
  // and the quoted battery level are all part of the check. Parameters form an array of Key and
  // Value pairs in the caller's order, not an object keyed by name.
  EXPECT_EQ(
      record.ToJson(),
      R"({"GameName":"Sample Game","DeviceID":"English-SamplePlatform-Sample Phone-Sample OS 10-65A1B2C3-1E8480-2FAF080-0123456789abcdef0123456789abcdef","EventType":5,"EventNameString":"GameOver","GameVersion":"1.0.3.fedcba9876543210fedcba9876543210","BatteryLevel":"0.85","Country":"United Kingdom","eventParams":[{"Key":"Room Number","Value":"7"},{"Key":"Bosses Passed","Value":"1"},{"Key":"Tokens Received","Value":"360"}]})");
}

// The server reads a record's kind by its number; the name beside it is for people.
TEST(QuillonAnalyticsTest, EachKindIsSentByNumberAndName) {
  struct Case {
    EventName kind;
    const char* expected;
  };
  // The numbers run from 0 to 13 and are spelled out here, so an enumerator inserted in the middle
  // or moved shows up as a failure. A value without a name, such as 42, is sent with its digits as
  // the name.
  const Case cases[] = {
      {EventName::GameInstalled, R"("EventType":0,"EventNameString":"GameInstalled")"},
      {EventName::GameOpened, R"("EventType":1,"EventNameString":"GameOpened")"},
      {EventName::ItemPurchased, R"("EventType":2,"EventNameString":"ItemPurchased")"},
      {EventName::InterstitialAD, R"("EventType":3,"EventNameString":"InterstitialAD")"},
      {EventName::RewardedADCompleted, R"("EventType":4,"EventNameString":"RewardedADCompleted")"},
      {EventName::GameOver, R"("EventType":5,"EventNameString":"GameOver")"},
      {EventName::GameStart, R"("EventType":6,"EventNameString":"GameStart")"},
      {EventName::LevelUp, R"("EventType":7,"EventNameString":"LevelUp")"},
      {EventName::LevelCompleted, R"("EventType":8,"EventNameString":"LevelCompleted")"},
      {EventName::PrivacyPolicyAccepted,
       R"("EventType":9,"EventNameString":"PrivacyPolicyAccepted")"},
      {EventName::CustomEvent, R"("EventType":10,"EventNameString":"CustomEvent")"},
      {EventName::GameRated, R"("EventType":11,"EventNameString":"GameRated")"},
      {EventName::GiftClaimed, R"("EventType":12,"EventNameString":"GiftClaimed")"},
      {EventName::CharacterUnlocked, R"("EventType":13,"EventNameString":"CharacterUnlocked")"},
      {static_cast<EventName>(42), R"("EventType":42,"EventNameString":"42")"},  // scene-set
  };
  FakeDevice device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Record record = Of(c.kind);
    record.UpdateValues(device);
    const std::string body = record.ToJson();
    // Number and name are sought as one piece of text, which also proves that they stand side by
    // side in the same body.
    EXPECT_NE(body.find(c.expected), std::string::npos) << body;
    // A record without parameters still carries the member, as an empty array at the end of the
    // body.
    EXPECT_TRUE(body.ends_with(R"("eventParams":[]})")) << body;
  }
}

TEST(QuillonAnalyticsTest, TextIsEscapedAndBadUtf8IsReplacedRatherThanFailing) {
  Record record;
  record.eventParams = {{"Name", "say \"hi\"\\\n\t\x01 é €"}, {"Model", "bad \xff byte"}};
  const std::string body = record.ToJson();
  EXPECT_NE(body.find(R"("Value":"say \"hi\"\\\n\t\u0001 é €")"), std::string::npos) << body;
  // The lone byte FF is not valid UTF-8 and comes out as EF BF BD, the encoding of U+FFFD. An
  // ordinary literal is needed here because a raw one would keep the \x escapes as text.
  EXPECT_NE(body.find("\"Value\":\"bad \xEF\xBF\xBD byte\""), std::string::npos) << body;
}

// ---- Start-up ---------------------------------------------------------------------------------

TEST(QuillonAnalyticsTest, AFirstStartSavesANewIdentityAndSendsGameInstalledBeforeAnyFrame) {
  AnalyticsScene s;
  s.device.platform = "LinuxPlayer";
  s.Load();

  const std::string stored = s.preferences.GetString("PlayerGUID");
  EXPECT_TRUE(stored.starts_with("English-LinuxPlayer-PC-Linux-")) << stored;
  EXPECT_EQ(QuillonAnalytics::playerGUID, stored);
  // One save puts the new identity into the store; the later-start test expects none.
  EXPECT_EQ(s.preferences.saves, 1);
  EXPECT_EQ(QuillonAnalytics::instance, s.analytics);
  ASSERT_EQ(s.web.requests.size(), 1u);
  // DeviceID and EventType are neighbours in the body, so one search ties the stored identity to
  // the GameInstalled record.
  EXPECT_NE(s.web.requests[0].body.find(R"("DeviceID":")" + stored +
                                        R"(","EventType":0,"EventNameString":"GameInstalled")"),
            std::string::npos);
  EXPECT_NE(s.web.requests[0].body.find(R"("eventParams":[]})"), std::string::npos);
}

TEST(QuillonAnalyticsTest, ALaterStartSendsGameOpenedWithTheStoredIdentity) {
  // Carries the stored values across the two scenes. The first scene ends with its block and its
  // component clears the static identity, so the second has to get it from the preferences.
  MemoryPreferences kept;
  {
    AnalyticsScene first;
    first.Load();
    kept.values = first.preferences.values;
  }
  AnalyticsScene second;
  second.preferences.values = kept.values;
  // Time since start-up is part of a generated identity, so a regenerated one would hold 4C4B40
  // (5000000 microseconds) there and not match the stored text.
  second.device.sinceStartup = 5.0;  // a new identity would differ
  second.Load();

  const std::string stored = kept.GetString("PlayerGUID");
  EXPECT_EQ(QuillonAnalytics::playerGUID, stored);
  EXPECT_EQ(second.preferences.GetString("PlayerGUID"), stored);
  // An identity that was read back is not written again.
  EXPECT_EQ(second.preferences.saves, 0);
  EXPECT_FALSE(second.log.Contains("Generated Unique ID"));
  ASSERT_EQ(second.web.requests.size(), 1u);
  EXPECT_NE(second.web.requests[0].body.find(R"("DeviceID":")" + stored +
                                             R"(","EventType":1,"EventNameString":"GameOpened")"),
            std::string::npos);
}

// ---- The upload -------------------------------------------------------------------------------

TEST(QuillonAnalyticsTest, OneRecordIsOnePostWithTheJsonHeaders) {
  AnalyticsScene s;
  s.Load();
  Record record;
  record.EventType = EventName::GiftClaimed;
  // TriggerEvent completes the caller's own record, which is why record.ToJson() afterwards can be
  // compared with the body that was posted.
  QuillonAnalytics::TriggerEvent(record);

  ASSERT_EQ(s.web.requests.size(), 2u);
  // Request 0 is the GameInstalled record from Load; the one triggered here comes second, and
  // eventsSent counts both.
  const FakeWebRequests::Request& post = s.web.requests[1];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.url, kUrl);
  EXPECT_EQ(post.body, record.ToJson());
  ASSERT_EQ(post.headers.size(), 2u);
  EXPECT_EQ(post.headers[0].name, "Content-Type");
  EXPECT_EQ(post.headers[0].value, "application/json");
  EXPECT_EQ(post.headers[1].name, "Accept");
  EXPECT_EQ(post.headers[1].value, "application/json");
  EXPECT_EQ(s.log.lines.back(), "Request: " + record.ToJson());
  EXPECT_EQ(s.analytics->eventsSent, 2);
}

// Replies come in any order and each is told on the frame after it ends; nothing is retried.
TEST(QuillonAnalyticsTest, EachReplyIsLoggedWithItsSizeAndEachNetworkErrorAsAnError) {
  // Request 0 is GameInstalled, 1 is GameOver and 2 is LevelCompleted. Two frames with no reply
  // must log nothing about one.
  AnalyticsScene s;
  s.Load();
  QuillonAnalytics::TriggerEvent(Of(EventName::GameOver));
  QuillonAnalytics::TriggerEvent(Of(EventName::LevelCompleted));
  ASSERT_EQ(s.web.requests.size(), 3u);
  s.Frame();
  s.Frame();
  EXPECT_EQ(s.LinesWith("Got something back"), 0);

  // The replies end in the order 2, 0, 1 but are logged in the order sent: the error for 0, then
  // 34 characters for 1 and 11 for 2. A status of 500 counts as answered; only a request without
  // any reply counts as failed.
  s.web.Answer(2, "{\"ok\":true}");
  s.web.Fail(0, "Couldn't connect to server");
  s.web.Answer(1, "<h1>500 Internal Server Error</h1>", 500);  // still an answer
  // Taken after the replies are set and before the frame, so the slice below holds just what that
  // frame logs.
  const std::size_t before = s.log.lines.size();
  s.Frame();

  const std::vector<std::string> told(s.log.lines.begin() + before, s.log.lines.end());
  EXPECT_EQ(told, (std::vector<std::string>{"Network error: Couldn't connect to server",
                                            "Got something back 34", "Got something back 11"}));
  // Levels and lines run in parallel, so the index of the first new line also finds its level.
  EXPECT_EQ(s.log.levels[before], LogLevel::Error);
  EXPECT_EQ(s.analytics->eventsSent, 3);
  EXPECT_EQ(s.analytics->eventsAnswered, 2);
  EXPECT_EQ(s.analytics->eventsFailed, 1);
  // One more frame shows that a finished request is neither told twice nor sent again.
  s.Frame();
  EXPECT_EQ(s.web.requests.size(), 3u);
  EXPECT_EQ(s.log.lines.size(), before + 3);
}

// Relies on no scene with the component being alive. The name text stays empty, which shows that
// the record is dropped before UpdateValues fills it.
TEST(QuillonAnalyticsTest, WithoutAnInstanceARecordIsDroppedQuietly) {
  Record record;
  record.EventType = EventName::GameOver;
  QuillonAnalytics::TriggerEvent(record);
  EXPECT_EQ(record.EventNameString, "");
}

// The records carry the player's identity: plain http only where it cannot leave the machine.
TEST(QuillonAnalyticsTest, TheEndpointMustBeHttpsOrLoopback) {
  struct Case {
    const char* name;
    // Keeps a key that is absent apart from one that holds an empty text; both end with the same
    // hint.
    std::optional<std::string> url;  // none: unset
    bool on;
    const char* offLine;  // what the one line says when off
    LogLevel offLevel;
  };
  const char* kUnset = "analytics upload off: set analytics.url";
  const char* kRefused = "expected an https:// URL";
  const Case cases[] = {
      {"unset", std::nullopt, false, kUnset, LogLevel::Info},
      {"empty", "", false, kUnset, LogLevel::Info},
      {"https", kUrl, true, "", LogLevel::Info},
      {"http to 127.0.0.1", "http://127.0.0.1:8080/default/QuillonAnalytics", true, "",
       LogLevel::Info},
      {"http to localhost", "http://localhost/default/QuillonAnalytics", true, "", LogLevel::Info},
      {"http to LOCALHOST", "HTTP://LOCALHOST:9000/default/QuillonAnalytics", true, "",
       LogLevel::Info},
      {"http to [::1]", "http://[::1]:8080/default/QuillonAnalytics", true, "", LogLevel::Info},
      {"http to another host", "http://analytics.example.com/default/QuillonAnalytics", false,
       kRefused, LogLevel::Error},
      {"a loopback user name before another host", "http://localhost@example.com/x", false,
       kRefused, LogLevel::Error},
      {"a host that only starts like loopback", "http://127.0.0.1.example.com/x", false, kRefused,
       LogLevel::Error},
      {"another scheme", "ftp://127.0.0.1/x", false, kRefused, LogLevel::Error},
      {"no host", "https://", false, kRefused, LogLevel::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalyticsScene s;
    if (c.url) {
      s.settings.values["analytics.url"] = *c.url;
    } else {
      // Removes the address that the AnalyticsScene constructor put in.
      s.settings.values.clear();
    }
    s.Load();
    QuillonAnalytics::TriggerEvent(Of(EventName::GameOver));

    // Two records are attempted, one by Load and one by the call above, so a working endpoint
    // gives two posts.
    EXPECT_EQ(s.web.requests.size(), c.on ? 2u : 0u);
    EXPECT_EQ(s.analytics->endpoint().has_value(), c.on);
    // The reason is logged once although two records were attempted.
    EXPECT_EQ(s.LinesWith("analytics upload off"), c.on ? 0 : 1);
    if (!c.on) {
      const auto off = std::find_if(s.log.lines.begin(), s.log.lines.end(), [](auto& line) {
        return line.starts_with("analytics upload off");
      });
      EXPECT_NE(off->find(c.offLine), std::string::npos) << *off;
      EXPECT_EQ(s.log.levels[off - s.log.lines.begin()], c.offLevel);
    }
    // The record is traced either way.
    EXPECT_EQ(s.LinesWith("Request: "), 2);
    // eventsSent counts posts, not attempts: with the upload off it stays 0 although both records
    // were traced.
    EXPECT_EQ(s.analytics->eventsSent, c.on ? 2 : 0);
  }
}

TEST(QuillonAnalyticsTest, UnreadableOrMissingSettingsLeaveTheUploadOff) {
  {
    AnalyticsScene s;
    UnreadableSettings unreadable;
    // Works on a copy of the scene's services with only the settings swapped, and hands it back
    // before Load, when the endpoint is first needed.
    Services services = s.scene.services();
    services.settings = &unreadable;
    s.scene.SetServices(services);
    s.Load();
    EXPECT_TRUE(s.web.requests.empty());
    EXPECT_TRUE(
        s.log.Contains("analytics upload off: settings.json: analytics.url holds an object"));
  }
  {
    AnalyticsScene s;
    // A scene given no settings service at all ends with the same line as one whose address is
    // unset.
    s.scene.SetServices(Services{
        .log = &s.log, .preferences = &s.preferences, .device = &s.device, .webRequests = &s.web});
    s.Load();
    EXPECT_TRUE(s.web.requests.empty());
    EXPECT_TRUE(s.log.Contains("analytics upload off: set analytics.url"));
  }
}

// ---- Scene-configured records -----------------------------------------------------------------

TEST(QuillonAnalyticsTest, AConfiguredRecordGoesAtItsFirstFrameOrWhenCalled) {
  AnalyticsScene s;
  // The trigger is left at its default, which sends the record at the first frame. Both objects
  // exist before Load, so they are loaded together with the analytics component.
  auto* onStart = s.scene.CreateObject("Opening")->AddComponent<QuillonEvent>();
  onStart->quillonEvent.EventType = EventName::GameStart;
  auto* onCall = s.scene.CreateObject("Button")->AddComponent<QuillonEvent>();
  onCall->QuillonEventTrigger = QuillonEvent::Trigger::OnCall;
  onCall->quillonEvent.EventType = EventName::CustomEvent;
  onCall->quillonEvent.eventParams = {{"Button", "Shop"}};
  s.Load();
  ASSERT_EQ(s.web.requests.size(), 1u);  // GameInstalled only, until the first frame

  s.Frame();
  ASSERT_EQ(s.web.requests.size(), 2u);
  EXPECT_NE(s.web.requests[1].body.find(R"("EventNameString":"GameStart")"), std::string::npos);

  // Neither the call nor another frame may send it a second time, so the count stays at 2.
  onStart->TriggerEvent();  // an OnStart record is not sent on call
  s.Frame();
  EXPECT_EQ(s.web.requests.size(), 2u);

  onCall->TriggerEvent();
  // Changed between two calls on the same component: the first body has the double's own reading
  // of -1 and the second has 0.5, so the facts are read at each send while the configured
  // parameters stay.
  s.device.batteryLevel = 0.5f;
  onCall->TriggerEvent();
  ASSERT_EQ(s.web.requests.size(), 4u);
  EXPECT_NE(s.web.requests[2].body.find(R"("BatteryLevel":"-1")"), std::string::npos);
  EXPECT_NE(s.web.requests[3].body.find(R"("BatteryLevel":"0.5")"), std::string::npos);
  EXPECT_NE(s.web.requests[3].body.find(R"("eventParams":[{"Key":"Button","Value":"Shop"}])"),
            std::string::npos);
}

}  // namespace
}  // namespace rotunda
