// The gift button in the run scene on FakeDevice's clock: the countdown across midnight, the gift
// and its two kinds, restarts in each role, and the end rule for ends that passed while the game
// was not running.
#include "game/rewards/gift_gaining.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "game/collection/character_icon.h"
#include "game/collection/character_icon_pool.h"
#include "game/collection/secret_character_mission.h"
#include "game/state/saved_state.h"
#include "run/run_scene.h"

namespace rotunda {
namespace {

using runtest::RunScene;

constexpr const char* kSceneCaption = "Free Gift";  // the caption the scene gives the button

// A random source that also keeps the bounds of its last whole-number draw.
class BoundsRandom : public test::ScriptedRandom {
 public:
  std::pair<int, int> lastBounds{0, 0};
  int Range(int minInclusive, int maxExclusive) override {
    lastBounds = {minInclusive, maxExclusive};
    return ScriptedRandom::Range(minInclusive, maxExclusive);
  }
  using ScriptedRandom::Range;
};

// A local date and time in May 2024.
DateTime May(int day, int hour, int minute, int second = 0) {
  DateTime t;
  t.year = 2024;
  t.month = 5;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// The run scene with a catalogue of one Common and two Secret characters, the secret-character
// screen on screens[2], and the gift button on the menu, which is switched off in play. Set the
// clock and the store, then Load().
struct GiftScene {
  RunScene s;
  BoundsRandom random;
  Button* button = nullptr;
  Image* icon = nullptr;
  Text* caption = nullptr;
  Text* wow = nullptr;
  GiftGaining* gift = nullptr;

  GiftScene() {
    Services services = s.scene.services();
    services.random = &random;
    s.scene.SetServices(services);
    s.device.now = May(1, 20, 0);
    BuildCatalogue();
    s.screens[2]->AddComponent<SecretCharacterMission>();

    SceneObject* object = s.scene.CreateObject("Gift", s.menu->gameObject());
    button = object->AddComponent<Button>();
    icon = object->AddComponent<Image>();
    caption = s.scene.CreateObject("Caption", object)->AddComponent<Text>();
    caption->text = kSceneCaption;
    wow = s.scene.CreateObject("Wow", s.menu->panels[5])->AddComponent<Text>();
    s.menu->panels[0]->SetActive(false);
    s.menu->panels[5]->SetActive(false);
    gift = object->AddComponent<GiftGaining>();
    gift->button = button;
    gift->btnText = caption;
    gift->wowText = wow;
    gift->uGiftIconSprite = "gift-icon";
  }

  // Load and run the first frame, as at start-up.
  void Start() {
    s.Load();
    s.Frame();
  }
  void FrameAt(DateTime t) {
    s.device.now = t;
    s.Frame();
  }
  // A press as the interface gives it: only while the button is pressable.
  void Press() {
    if (button->interactable) button->onClick.Invoke();
  }
  std::string Stored(std::string_view key) const { return s.preferences.GetString(key, "absent"); }
  int Clickable() const { return saved::Read(s.preferences, saved::kIsClickable); }

 private:
  void BuildCatalogue() {
    SceneObject* object = s.scene.CreateObject("Catalogue", s.pool->gameObject());
    auto* catalogue = object->AddComponent<CharacterIconPool>();
    s.scene.AddTemplate("Entry", [](Scene& scene, SceneObject& root) {
      root.AddComponent<Image>();
      root.AddComponent<Button>();
      root.AddComponent<CharacterIcon>();
      root.AddComponent<SecretCharacterMissions>();
      scene.CreateObject("New", &root);
    });
    for (auto [name, size] :
         {std::pair{"Legendary", 0}, {"Common", 1}, {"Rare", 0}, {"Epic", 0}, {"Secret", 2}}) {
      CharacterIconPool::Pool pool;
      pool.name = name;
      pool.size = size;
      pool.template_ = "Entry";
      pool.parent = object;
      pool.lockedSprites.assign(size, "locked");
      pool.unlockedSprites.assign(size, "face");
      catalogue->pools.push_back(pool);
    }
    catalogue->missionNames.assign(2, "a mission");
    catalogue->characterAndBossIcon = s.menu->icons[1];
  }
};

TEST(GiftGaining, CountsDownSixHoursAcrossMidnightAndEndsAtTwo) {
  GiftScene g;
  g.Start();
  EXPECT_EQ(g.caption->text, kSceneCaption);
  EXPECT_TRUE(g.button->interactable);

  g.Press();
  EXPECT_EQ(g.caption->text, "6 : 0 : 0");
  EXPECT_EQ(g.icon->sprite, "gift-icon");
  EXPECT_FALSE(g.button->interactable);
  EXPECT_EQ(g.Clickable(), 0);
  EXPECT_EQ(g.Stored(saved::kEndTime), "1.02:00:00");

  g.FrameAt(May(1, 23, 52, 51));
  EXPECT_EQ(g.caption->text, "2 : 7 : 9");
  g.FrameAt(May(2, 0, 30));
  EXPECT_EQ(g.caption->text, "1 : 30 : 0");
  g.FrameAt(May(2, 1, 59, 59));
  EXPECT_EQ(g.caption->text, "0 : 0 : 1");
  EXPECT_FALSE(g.button->interactable);

  g.FrameAt(May(2, 2, 0));
  EXPECT_EQ(g.caption->text, "Gift");
  EXPECT_TRUE(g.button->interactable);
  EXPECT_EQ(g.Clickable(), 1);
  EXPECT_EQ(g.Stored(saved::kEndTime), "1.02:00:00");  // kept until the gift is paid
}

TEST(GiftGaining, TheGiftIsEitherTokensOrASecretCharacterAtEvenOdds) {
  struct Case {
    const char* name;
    int draw;           // 0 tokens, 1 a secret character
    bool secretsOwned;  // both secret characters were unlocked before start-up
    int tokensAfter;    // from 1000
    const char* message;
    GiftGaining::MyGift paid;
    const char* unlocked;  // the Secret entry unlocked, or ""
  };
  const Case cases[] = {
      {"tokens", 0, false, 1150, GiftGaining::kTokensMessage, GiftGaining::MyGift::Coins, ""},
      {"a secret character", 1, false, 1000, GiftGaining::kSecretMessage,
       GiftGaining::MyGift::SecretCharacter, "1Secret"},
      {"a secret character when none is left pays tokens", 1, true, 1150,
       GiftGaining::kTokensMessage, GiftGaining::MyGift::Coins, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GiftScene g;
    g.s.preferences.SetInt(saved::kCurrentTokens.name, 1000);
    if (c.secretsOwned) {
      for (const char* name : {"0Secret", "1Secret"})
        g.s.preferences.SetInt(saved::CharacterUnlockedKey("Secret", name), 1);
    }
    g.Start();
    g.Press();
    g.FrameAt(May(2, 2, 0));
    ASSERT_EQ(g.caption->text, "Gift");

    g.random.ints = {c.draw, 1};  // the gift, then the secret character's number
    g.Press();
    EXPECT_EQ(g.random.lastBounds, (std::pair{0, 2})) << "the gift's draw";
    EXPECT_EQ(g.gift->myGift, c.paid);
    EXPECT_EQ(g.wow->text, c.message);
    EXPECT_EQ(g.s.menu->tokens, c.tokensAfter);
    EXPECT_EQ(saved::Read(g.s.preferences, saved::kCurrentTokens), c.tokensAfter);
    EXPECT_EQ(g.s.reward->text, std::to_string(c.tokensAfter));
    if (*c.unlocked) {
      EXPECT_EQ(g.s.preferences.GetInt(saved::CharacterUnlockedKey("Secret", c.unlocked)), 1);
      EXPECT_EQ(g.s.preferences.GetInt(saved::NotificationKey(c.unlocked)), 1);
    }
    EXPECT_TRUE(g.s.menu->panels[0]->activeSelf());
    EXPECT_TRUE(g.s.menu->panels[5]->activeSelf());
    EXPECT_EQ(g.caption->text, "Gift");
    EXPECT_EQ(g.Stored(saved::kEndTime), "absent");
    EXPECT_EQ(g.gift->giftsClaimed, 1);

    // Still pressable: the next press starts the next countdown, six hours from now.
    ASSERT_TRUE(g.button->interactable);
    g.FrameAt(May(2, 9, 15));
    g.Press();
    EXPECT_EQ(g.caption->text, "6 : 0 : 0");
    EXPECT_EQ(g.Stored(saved::kEndTime), "15:15:00");
  }
}

TEST(GiftGaining, TokensPaidOnANearlyFullBalanceStopAtTheLargestInt) {
  constexpr int kMax = std::numeric_limits<int>::max();
  GiftScene g;
  g.s.preferences.SetInt(saved::kCurrentTokens.name, kMax - 100);
  g.Start();
  g.Press();
  g.FrameAt(May(2, 2, 0));
  g.random.ints = {0};  // tokens
  g.Press();
  EXPECT_EQ(g.s.menu->tokens, kMax);
  EXPECT_EQ(saved::Read(g.s.preferences, saved::kCurrentTokens), kMax);
}

TEST(GiftGaining, ARestartDuringTheCountdownResumesItWithTheButtonOff) {
  decltype(MemoryPreferences::values) store;
  {
    GiftScene first;
    first.Start();
    first.Press();
    first.FrameAt(May(1, 21, 0));
    store = first.s.preferences.values;
  }
  GiftScene next;
  next.s.preferences.values = store;
  next.s.device.now = May(1, 23, 0);
  next.Start();
  EXPECT_EQ(next.caption->text, "3 : 0 : 0");
  EXPECT_FALSE(next.button->interactable);
  next.FrameAt(May(2, 2, 0));
  EXPECT_EQ(next.caption->text, "Gift");
  EXPECT_TRUE(next.button->interactable);
}

// The end is a moment (its day and its time of day), so it is not missed when its second passes
// while the game is not running.
TEST(GiftGaining, AStoredEndThatHasPassedEndsTheCountdownAtStartUp) {
  struct Case {
    const char* name;
    int clickable;        // "IS-CLICKABLE" as stored
    const char* endTime;  // "END-TIME" as stored, or null for none
    int endDate;          // "END-TIME-DATE" as stored, 0 for none
    DateTime now;         // the clock at start-up
    const char* caption;
    bool pressable;
  };
  const Case cases[] = {
      {"the end passed an hour ago", 0, "1.02:00:00", 20240501, May(2, 3, 0), "Gift", true},
      {"the end passed in this very second", 0, "1.02:00:00", 20240501, May(2, 2, 0), "Gift", true},
      // A day later the end's time of day lies ahead again; its date says it has passed.
      {"the end passed 23 hours ago", 0, "1.02:00:00", 20240501, May(3, 1, 0), "Gift", true},
      {"the end passed days ago", 0, "15:00:00", 20240420, May(1, 14, 0), "Gift", true},
      {"the end is still ahead", 0, "1.02:00:00", 20240501, May(2, 1, 0), "1 : 0 : 0", false},
      {"a date the clock has not reached yet", 0, "10:00:00", 20240502, May(1, 23, 0), "11 : 0 : 0",
       false},
      // Without its date the end counts from the latest day that puts it at most 6 h ahead.
      {"no date, an end past midnight now passed", 0, "1.02:00:00", 0, May(1, 3, 0), "Gift", true},
      {"no date, an end past midnight still ahead", 0, "1.02:00:00", 0, May(1, 23, 0), "3 : 0 : 0",
       false},
      {"no date, an end earlier today", 0, "09:00:00", 0, May(1, 10, 0), "Gift", true},
      {"a stored end that does not parse starts afresh", 0, "soon", 20240501, May(1, 10, 0),
       "6 : 0 : 0", false},
      {"the gift role comes back in the start role", 1, "1.02:00:00", 20240501, May(2, 3, 0),
       kSceneCaption, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GiftScene g;
    g.s.preferences.SetInt(saved::kIsClickable.name, c.clickable);
    if (c.endTime) g.s.preferences.SetString(saved::kEndTime, c.endTime);
    if (c.endDate) g.s.preferences.SetInt(saved::kEndTimeDate.name, c.endDate);
    g.s.device.now = c.now;
    g.Start();
    EXPECT_EQ(g.caption->text, c.caption);
    EXPECT_EQ(g.button->interactable, c.pressable);
    EXPECT_EQ(g.Clickable(), c.pressable ? 1 : 0);
  }
}

TEST(GiftGaining, TheStartRolePressAfterARestartResumesTowardsTheStoredEnd) {
  GiftScene g;
  g.s.preferences.SetString(saved::kEndTime, "1.02:00:00");
  g.s.preferences.SetInt(saved::kEndTimeDate.name, 20240501);
  g.s.device.now = May(2, 3, 0);
  g.Start();
  g.Press();  // the stored end has passed: the gift is ready at once
  EXPECT_EQ(g.caption->text, "Gift");
  g.Press();
  EXPECT_TRUE(g.s.menu->panels[5]->activeSelf());
  EXPECT_EQ(g.gift->giftsClaimed, 1);
}

TEST(GiftGaining, TheCountdownGoesOnWhileTheMenuIsOffAndEndsWhenItComesBack) {
  GiftScene g;
  g.Start();
  g.Press();
  g.s.menu->StartGamePlay();  // the menu, and the gift button on it, switch off
  g.FrameAt(May(2, 2, 30));
  EXPECT_EQ(g.caption->text, "6 : 0 : 0");

  g.s.menu->gameObject()->SetActive(true);
  g.s.Frame();
  EXPECT_EQ(g.caption->text, "Gift");
  EXPECT_TRUE(g.button->interactable);
}

TEST(GiftGaining, AButtonWithoutItsCaptionSaysWhichFieldToSet) {
  GiftScene g;
  g.gift->btnText = nullptr;
  g.Start();
  EXPECT_TRUE(g.s.log.Contains("btnText is not set"));
  EXPECT_FALSE(g.gift->enabled());
  g.Press();
  EXPECT_FALSE(g.s.preferences.HasKey(saved::kEndTime)) << "a press starts nothing";
}

}  // namespace
}  // namespace rotunda
