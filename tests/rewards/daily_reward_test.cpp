// The daily reward over a time service the test answers and moves: the reply's form, the claim
// cycle (a fresh install, a claim, restarts on the same, a later and an earlier service date),
// failed and malformed checks asked again later, the interval's check, the weighted draws, the
// payments and the climb to the next rarity, and the order of the claim's reports.
#include "game/rewards/daily_reward.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/character_icon.h"
#include "game/collection/character_icon_pool.h"
#include "game/rewards/time_manager.h"
#include "game/screens/winning_screen.h"
#include "run/run_scene.h"
#include "runtime/ui.h"
#include "support/fake_web_requests.h"
#include "support/memory_settings.h"
#include "support/ordered_channels.h"

namespace rotunda {
namespace {

using runtest::RunScene;
using Gift = DailyReward::MyGift;
using Class = DailyReward::CharacterClass;

// No request leaves the test: ServiceWeb holds each one until the test answers it. The constant is
// both the setting that RewardScene stores and the value expected in the requests and in the
// failure text, so the two can't drift apart.
constexpr const char* kTimeUrl = "http://127.0.0.1:9/time.php";

// Web requests that the test answers; each request's game time is kept, and the own analytics
// records (POSTs) are listed among the other channels when asked.
class ServiceWeb : public FakeWebRequests {
 public:
  const Scene* scene = nullptr;               // not owned
  std::vector<double> getTimes;               // game time of each GET
  std::vector<std::string>* order = nullptr;  // "own:GiftClaimed" per record, when set

  // Notes the game time before the base class records the request, so getTimes holds GETs alone
  // while requests also holds the POSTs. It reads scene without a check, so scene must be set
  // before the first fetch; RewardScene's constructor does that.
  std::shared_ptr<const WebReply> Get(const std::string& url) override {
    getTimes.push_back(scene->time());
    return FakeWebRequests::Get(url);
  }
  std::shared_ptr<const WebReply> Post(const std::string& url, const std::string& body,
                                       const std::vector<WebHeader>& headers) override {
    // The body is parsed only while a test listens for the order. From then on a POST must be JSON
    // with a string under EventNameString, or the JSON library throws inside the code that sent
    // it.
    if (order)
      order->push_back("own:" + nlohmann::json::parse(body)["EventNameString"].get<std::string>());
    return FakeWebRequests::Post(url, body, headers);
  }
};

// One launch: the run scene with a small catalogue (2 Common, 1 Rare, 1 Epic, 1 Secret), the
// winning screen that keeps the locked lists, the TimeManager, and the daily reward button in the
// menu. The store can be carried over from an earlier launch.
struct RewardScene {
  RunScene s;
  ServiceWeb web;
  MemorySettings settings{{"time.url", kTimeUrl}};
  // Built by a member initialiser that reads s, so s has to stay declared above it.
  WinningScreen* screen = s.screens[1]->AddComponent<WinningScreen>();
  TimeManager* time = nullptr;
  DailyReward* daily = nullptr;
  Button* button = nullptr;
  SceneObject* panel = nullptr;

  // With carried given, the stored values of the earlier launch are copied and nothing else is
  // seeded, so its character lists and its claim go on as they were. Without it the launch has no
  // stored claim, which the daily reward takes as ready to claim.
  explicit RewardScene(const MemoryPreferences* carried = nullptr) {
    if (carried) {
      s.preferences.values = carried->values;
    } else {
      // Lists that match the small catalogue (Common 0 is unlocked at the first start).
      for (const char* key : {"rare", "epic", "secret"}) s.preferences.SetString(key, "0");
      s.preferences.SetString("common", "1");
    }
    web.scene = &s.scene;
    // Works on a copy of the scene's services and puts it back with only the web requests and the
    // settings replaced; the other services stay as RunScene made them.
    Services services = s.scene.services();
    services.webRequests = &web;
    services.settings = &settings;
    s.scene.SetServices(services);
    BuildCatalogue();
    time = s.scene.CreateObject("TimeManager")->AddComponent<TimeManager>();
    BuildButton();
  }

  // Whatever start-up has to see, such as the stored claim, the interval, the url or the token
  // balance, must be set before this call.
  void Load() {
    s.Load();
    s.Frame();  // the Starts
  }
  // Game time in frames of `frame` seconds.
  void Pass(double seconds, float frame = 0.25f) {
    // Runs whole frames and rounds up: 0.75 s at 0.25 s runs at t = 0, 0.25 and 0.5, so three
    // frames. The small slack keeps a sum that ends a hair below the target from adding a frame.
    for (double t = 0.0; t < seconds - 1e-9; t += frame) s.Frame(frame);
  }
  // Answers every time request still open, and lets the routines take the answer and a frame
  // show it (the fetch ends, the check resumes, the countdown draws: three frames).
  void ServiceSays(const std::string& reply, int status = 200) {
    for (std::size_t i = 0; i < web.requests.size(); ++i)
      if (IsOpenTimeRequest(i)) web.Answer(i, reply, status);
    Pass(0.75);
  }
  // Ends the open requests with an error instead of a status and body. It lets the same 0.75 s
  // pass as ServiceSays, an amount the test of the growing waits takes off again.
  void ServiceUnreachable() {
    for (std::size_t i = 0; i < web.requests.size(); ++i)
      if (IsOpenTimeRequest(i)) web.Fail(i, "Could not connect to server");
    Pass(0.75);
  }
  int OpenRequests() const {
    int open = 0;
    for (std::size_t i = 0; i < web.requests.size(); ++i) open += IsOpenTimeRequest(i) ? 1 : 0;
    return open;
  }
  // Any GET counts as a time request. POSTs are left out so that an analytics record is never
  // answered with a date, nor counted as a pending check.
  bool IsOpenTimeRequest(std::size_t i) const {
    return web.requests[i].method == "GET" && !web.requests[i].reply->done;
  }
  // A press as the interface gives it: only while pressable.
  void Press() {
    // A press on a disabled button does nothing here. A test that wants to know whether
    // rewardClicked itself refuses has to call it directly.
    if (button->interactable) button->onClick.Invoke();
  }

  const std::string& Label() const { return daily->timeLabel->text; }
  float Fill() const { return daily->_progress->fillAmount; }
  std::string Timer() const { return s.preferences.GetString("_timer"); }
  int Date() const { return s.preferences.GetInt("_date"); }
  // The claim is kept in two parts: the time of day as text and the date as one number, year *
  // 10000 + month * 100 + day. The text "Standby" in place of a time marks a claim that was paid
  // but not yet stamped by the service.
  void StoreClaim(const char* timer, int date) {
    s.preferences.SetString("_timer", timer);
    s.preferences.SetInt("_date", date);
  }

 private:
  // Below the roster's object, so that it is made before the menu unlocks 0Common.
  void BuildCatalogue() {
    Scene& scene = s.scene;
    SceneObject* object = scene.CreateObject("Catalogue", s.pool->gameObject());
    auto* catalogue = object->AddComponent<CharacterIconPool>();
    // The pools below name this template in template_, so the two texts have to match.
    scene.AddTemplate("Entry", [](Scene& sc, SceneObject& root) {
      root.AddComponent<Image>();
      root.AddComponent<Button>();
      root.AddComponent<CharacterIcon>();
      root.AddComponent<SecretCharacterMissions>();
      sc.CreateObject("New", &root);
    });
    SceneObject* grid = scene.CreateObject("Grid", object);
    // Legendary is present but empty. The sizes have to agree with the character lists the
    // constructor stores: Common 2 with "1" still locked, and one locked character, number 0, in
    // each of Rare, Epic and Secret.
    for (const auto& [name, size] :
         {std::pair{"Legendary", 0}, std::pair{"Common", 2}, std::pair{"Rare", 1},
          std::pair{"Epic", 1}, std::pair{"Secret", 1}}) {
      CharacterIconPool::Pool pool;
      pool.name = name;
      pool.size = size;
      pool.template_ = "Entry";
      pool.parent = grid;
      // One sprite name per character, so both lists are as long as the pool; for Legendary both
      // are empty.
      pool.lockedSprites.assign(size, "locked");
      pool.unlockedSprites.assign(size, "face");
      catalogue->pools.push_back(pool);
    }
    catalogue->missionNames = {"a mission"};
    catalogue->characterAndBossIcon = s.menu->icons[1];
  }

  void BuildButton() {
    Scene& scene = s.scene;
    // A child of the menu's object, so it goes inactive with the menu when a run starts. The tests
    // of an interrupted check and of play during a countdown depend on this.
    SceneObject* object = scene.CreateObject("Daily Reward", s.menu->gameObject());
    daily = object->AddComponent<DailyReward>();
    SceneObject* buttonObject = scene.CreateObject("Claim", object);
    button = daily->timerButton = buttonObject->AddComponent<Button>();
    daily->timeLabel = scene.CreateObject("Caption", buttonObject)->AddComponent<Text>();
    daily->_progress = scene.CreateObject("Fill", object)->AddComponent<Image>();
    panel = daily->rewardPanel = scene.CreateObject("Reward Panel", object);
    // Starts hidden, so finding it active after a press proves that the claim opened it.
    panel->SetActive(false);
    daily->rewardText = scene.CreateObject("Message", panel)->AddComponent<Text>();
    // The listener keeps this, so a RewardScene must stay where it was built and not be copied or
    // moved while its button is in use.
    button->onClick.AddListener([this] { daily->rewardClicked(); });
    // Only the minutes are set, and the tests that leave the interval alone count on 120 s in
    // total. The gift and rarity weights stay at the component's own values, which the scripted
    // draws of the later tests rely on.
    daily->minutes = 2;
    // Both ends can be paid. The two ranges don't overlap, so the amount alone tells which one was
    // used.
    daily->coinRewardsRange = {10, 20};
    daily->superCoinRewardRange = {100, 200};
  }
};

// Used for captions whose last digit depends on how many frames have already run.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// ---- The service's reply -----------------------------------------------------------------------

TEST(TimeManager, ReadsOnlyADateSlashATimeOfDay) {
  struct Case {
    const char* reply;
    const char* problem;  // part of the problem's text; null for a good reply
  };
  // The last two problem texts for a time of day mark different failures. "24:00:00" does not read
  // as a time at all, while "1.02:00:00" (a day and two hours) and "-01:00:00" do read as a span
  // and are refused for lying outside one day.
  const Case cases[] = {
      {"2024-01-05/07:03:09", nullptr},
      {"2024-01-05/07:03:09\n", nullptr},  // a PHP page's line break
      {"2024-01-05/07:03:09/ignored", nullptr},
      {"2024-12-31/23:59:59", nullptr},
      {"", "empty"},
      {"2024-01-05 07:03:09", "no \"/\""},
      {"<html><body>Service Unavailable</body></html>", "is not yyyy-MM-dd"},
      {"2024-1-5/07:03:09", "is not yyyy-MM-dd"},
      {"24-01-05/07:03:09", "is not yyyy-MM-dd"},
      {"2024-01-05-01/07:03:09", "is not yyyy-MM-dd"},
      {"2024-13-05/07:03:09", "no such month or day"},
      {"2024-01-00/07:03:09", "no such month or day"},
      {"2024-01-05/", "the time of day"},
      {"2024-01-05/7h03", "the time of day"},
      {"2024-01-05/24:00:00", "the time of day"},
      {"2024-01-05/1.02:00:00", "not within one day"},
      {"2024-01-05/-01:00:00", "not within one day"},
      // The reply goes into the log: its control bytes (a terminal's escapes, a line break that
      // would forge a log line) show escaped.
      {"\x1b]0;owned\x07-01-05/07:03:09", "\"\\x1b]0;owned\\x07-01-05\" is not"},
      {"first line\n12:00:00 ERROR forged line", "\\x0a12:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const std::optional<std::string> problem = TimeManager::FindReplyProblem(c.reply);
    if (!c.problem) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
      // Where char is signed, a byte above 0x7f is negative and would fail as well; the replies in
      // the table are plain ASCII, so only control bytes matter here.
      for (const char byte : *problem)
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "a control byte in: " << *problem;
    }
  }
}

TEST(TimeManager, KeepsTheLastGoodTimeWhenAFetchFailsAndSaysWhy) {
  RewardScene r;
  r.Load();
  ASSERT_EQ(r.web.requests.size(), 1u) << "one fetch before the first frame";
  EXPECT_EQ(r.web.requests[0].url, kTimeUrl);
  r.ServiceSays("2024-01-05/07:03:09");
  EXPECT_TRUE(r.time->lastFetchSucceeded);
  // The date comes back as one number: 2024 * 10000 + 1 * 100 + 5 = 20240105. Later dates are
  // larger numbers, so dates can be compared as integers.
  EXPECT_EQ(r.time->getCurrentDateNow(), 20240105);
  EXPECT_EQ(r.time->getCurrentTimeNow(), "07:03:09");

  struct Case {
    const char* name;
    const char* reply;  // null: no answer at all
    int status;
    const char* logged;
  };
  // Two of these replies carry 2024-01-06 and 08:00:00, a day and an hour past the good one. If a
  // failed fetch took over even a part of its reply, the checks for 20240105 and 07:03:09 would
  // show it.
  const Case cases[] = {
      {"no network", nullptr, 0, "no answer: Could not connect to server"},
      {"an error page with a good body", "2024-01-06/08:00:00", 503, "HTTP status 503"},
      {"no slash", "2024-01-06 08:00:00", 200, "no \"/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the fetch again on the same manager, so each case starts from the time that the first
    // good answer left behind.
    r.time->StartCoroutine(r.time->getTime());
    if (c.reply) {
      r.ServiceSays(c.reply, c.status);
    } else {
      r.ServiceUnreachable();
    }
    EXPECT_FALSE(r.time->lastFetchSucceeded);
    EXPECT_NE(r.time->lastFetchProblem.find(c.logged), std::string::npos)
        << r.time->lastFetchProblem;
    EXPECT_NE(r.time->lastFetchProblem.find(kTimeUrl), std::string::npos);
    EXPECT_TRUE(r.s.log.Contains(c.logged));
    EXPECT_EQ(r.time->getCurrentDateNow(), 20240105);
    EXPECT_EQ(r.time->getCurrentTimeNow(), "07:03:09");
  }
}

TEST(TimeManager, TakesItsUrlFromTheSettingsUnlessTheSceneGaveOne) {
  struct Case {
    const char* name;
    std::optional<std::string> setting;
    std::string sceneUrl;
    std::optional<std::string> fetched;  // none: no request, a log line instead
  };
  const Case cases[] = {
      {"the setting", kTimeUrl, "", kTimeUrl},
      {"the scene's own", kTimeUrl, "http://127.0.0.1:7/time.php", "http://127.0.0.1:7/time.php"},
      {"neither", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewardScene r;
    // The constructor has already put time.url into the settings. It must be removed before Load,
    // or the case with neither source would still find a url.
    r.settings.values.clear();
    if (c.setting) r.settings.values["time.url"] = *c.setting;
    r.time->_url = c.sceneUrl;
    r.Load();
    if (c.fetched) {
      ASSERT_EQ(r.web.requests.size(), 1u);
      EXPECT_EQ(r.web.requests[0].url, *c.fetched);
    } else {
      EXPECT_TRUE(r.web.requests.empty());
      EXPECT_TRUE(r.s.log.Contains("set time.url"));
      EXPECT_FALSE(r.time->lastFetchSucceeded);
    }
  }
}

TEST(TimeManager, ASecondOneSwitchesItsOwnObjectOff) {
  RewardScene r;
  // Made after RewardScene's own TimeManager and before Load, so both are there at start-up. The
  // earlier one stays the shared instance and the later one makes no request.
  TimeManager* second = r.s.scene.CreateObject("Another")->AddComponent<TimeManager>();
  r.Load();
  EXPECT_EQ(TimeManager::sharedInstance, r.time);
  EXPECT_FALSE(second->gameObject()->activeSelf());
  EXPECT_EQ(r.web.requests.size(), 1u) << "only the one instance fetches";
}

// ---- The claim cycle ---------------------------------------------------------------------------

TEST(DailyReward, AFreshInstallIsReadyBeforeTheServiceAnswers) {
  RewardScene r;
  r.Load();
  EXPECT_EQ(r.Label(), "CLAIM REWARD");
  EXPECT_TRUE(r.button->interactable);
  EXPECT_EQ(r.web.requests.size(), 1u) << "only the TimeManager's own fetch, still unanswered";
  EXPECT_EQ(r.OpenRequests(), 1);
}

// A 2-minute interval; the service's clock is told what to say at each check.
TEST(DailyReward, AClaimTakesTheServiceTimeCountsDownAndOpensOnlyWhenTheServiceAgrees) {
  RewardScene r;
  r.Load();
  r.ServiceSays("2024-01-05/06:00:00");  // the TimeManager's own fetch
  // The script is used up in order: 0 falls in the Coins share of the weights, then 15 is the
  // amount.
  r.s.random.ints = {0, 15};             // Coins, then 15 of 10..20
  r.Press();

  EXPECT_EQ(r.Label(), "Checking the time");
  EXPECT_FALSE(r.button->interactable);
  EXPECT_EQ(r.Timer(), "Standby");
  EXPECT_EQ(r.s.menu->tokens, 15);
  EXPECT_EQ(r.s.reward->text, "15");
  EXPECT_EQ(r.s.preferences.GetInt("CurrentTokens"), 15);
  EXPECT_EQ(r.daily->rewardText->text, "You earned 15 tokens!");
  EXPECT_TRUE(r.panel->activeSelf());
  // Called directly because the button is disabled by now. It shows that rewardClicked itself
  // turns down a second claim, so neither the balance nor the claim count moves.
  r.daily->rewardClicked();  // a second claim in the same cycle
  EXPECT_EQ(r.s.menu->tokens, 15);
  EXPECT_EQ(r.daily->claims, 1);

  ASSERT_EQ(r.OpenRequests(), 1);
  // The claim is stamped with this answer, not with the 06:00:00 fetched at start-up. No time has
  // elapsed at the stamp, so the full 120 s are left, less the frames run since, and the caption
  // reads 00:01:5x.
  r.ServiceSays("2024-01-05/07:00:00");
  EXPECT_EQ(r.Timer(), "07:00:00");
  EXPECT_EQ(r.Date(), 20240105);
  EXPECT_TRUE(StartsWith(r.Label(), "00:01:5")) << r.Label();
  EXPECT_LT(r.Fill(), 0.01f);

  r.Pass(60.0);
  EXPECT_TRUE(StartsWith(r.Label(), "00:00:5")) << r.Label();
  EXPECT_NEAR(r.Fill(), 0.5f, 0.01f);
  EXPECT_EQ(r.OpenRequests(), 0) << "no check during the countdown";

  r.Pass(60.0);
  EXPECT_EQ(r.OpenRequests(), 1) << "one check at the countdown's end";
  EXPECT_EQ(r.Label(), "Checking the time");
  EXPECT_FALSE(r.button->interactable);

  // The service's clock is 10 s behind the frames: a new countdown of the rest.
  r.ServiceSays("2024-01-05/07:01:50");
  EXPECT_TRUE(StartsWith(r.Label(), "00:00:09")) << r.Label();
  EXPECT_NEAR(r.Fill(), 1.0f - 10.0f / 120.0f, 0.01f);
  EXPECT_FALSE(r.button->interactable);

  r.Pass(10.0);
  ASSERT_EQ(r.OpenRequests(), 1);
  // 121 s after the claim, one more than the interval, so the service now agrees that it has
  // passed.
  r.ServiceSays("2024-01-05/07:02:01");
  EXPECT_EQ(r.Label(), "CLAIM REWARD");
  EXPECT_TRUE(r.button->interactable);
  EXPECT_EQ(r.Timer(), "07:00:00") << "the claim stays on record until the next one";
  r.Pass(5.0);
  EXPECT_EQ(r.Label(), "CLAIM REWARD") << "the countdown has stopped";
}

TEST(DailyReward, ARestartChecksTheServiceAndResumesOrOpensByItsDate) {
  struct Case {
    const char* name;
    const char* timer;   // stored claim
    int hours, minutes;  // the interval
    const char* reply;
    const char* label;  // start of the caption
    bool ready;
    float fill;
    const char* timerAfter;
  };
  // On the same date the interval minus the elapsed time remains: 2 h - 1 h gives 1 h and a bar at
  // 0.5. A later date opens the reward even one minute after the claim. With 23:30 and -1 h
  // elapsed, 24.5 h remain, and the bar is expected at the size of the overshoot, 1/23.5 or about
  // 0.04, not below zero.
  const Case cases[] = {
      {"the same date, half the interval on", "07:00:00", 2, 0, "2024-01-05/08:00:00", "00:59:5",
       false, 0.5f, "07:00:00"},
      {"the same date, the interval passed", "07:00:00", 2, 0, "2024-01-05/09:00:00",
       "CLAIM REWARD", true, 1.0f, "07:00:00"},
      {"a later date, a minute on", "23:59:00", 2, 0, "2024-01-06/00:00:00", "CLAIM REWARD", true,
       0.0f, "23:59:00"},
      // Elapsed is -1 h: 24:30 remain, of which the label shows no whole day.
      {"the same date, an earlier time of day", "12:00:00", 23, 30, "2024-01-05/11:00:00",
       "00:29:5", false, 24.5f / 23.5f - 1.0f, "12:00:00"},
      {"a claim whose check never ended", "Standby", 2, 0, "2024-01-05/10:00:00", "01:59:5", false,
       0.0f, "10:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewardScene r;
    // A claim still on "Standby" has no date yet, so 0 is stored. The service's answer then fills
    // in both parts, and the full interval starts from that moment.
    r.StoreClaim(c.timer, c.timer == std::string("Standby") ? 0 : 20240105);
    r.daily->hours = c.hours;
    r.daily->minutes = c.minutes;
    // Starts the bar empty to tell two ways of opening apart: an interval that passed on the same
    // date fills it to 1, while a later date opens the reward and leaves the bar as it was.
    r.daily->_progress->fillAmount = 0.0f;
    r.Load();
    EXPECT_EQ(r.Label(), "Checking the time");
    EXPECT_FALSE(r.button->interactable);

    r.ServiceSays(c.reply);
    EXPECT_TRUE(StartsWith(r.Label(), c.label)) << r.Label();
    EXPECT_EQ(r.button->interactable, c.ready);
    EXPECT_NEAR(r.Fill(), c.fill, 0.01f);
    EXPECT_EQ(r.Timer(), c.timerAfter);
    EXPECT_EQ(r.Date(), 20240105);
  }
}

TEST(DailyReward, AClaimDatedAfterTheServicesTodayCountsAsTodaysSoTheNextDayOpensIt) {
  struct Case {
    const char* name;
    const char* timer;
    int date;
  };
  // One answer of 9999-12-31 at a claim used to shut the reward for good; a clock moved back
  // past midnight dates a real claim one day ahead.
  const Case cases[] = {
      {"a claim stamped 9999-12-31/23:59:59", "23:59:59", 99991231},
      {"a claim one day ahead", "22:30:00", 20240105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Outlives the inner block, so the first launch is torn down before the second is built from
    // its stored values, as in a real restart. TimeManager keeps one shared instance, and the two
    // launches should not meet there.
    MemoryPreferences carried;
    {
      RewardScene r;
      // At 23:00:00 the claim of 22:30:00 has 1 h 30 min left. The one of 23:59:59 lies 59 min 59
      // s ahead, so it has 2 h 59 min 59 s left.
      r.daily->hours = 2;  // both claims are then still counting down at 23:00
      r.StoreClaim(c.timer, c.date);
      r.Load();
      r.ServiceSays("2024-01-04/23:00:00");
      EXPECT_TRUE(r.s.log.Contains("claim's date " + std::to_string(c.date) +
                                   " is later than the time service's today 20240104"));
      // Only the date is rewritten; the time of day stays. Left at 20240105, the second claim
      // would count as the same date next morning, with 06:00 lying 16.5 h before 22:30, and stay
      // shut. Left at 99991231, no real date would ever be later.
      EXPECT_EQ(r.Date(), 20240104) << "the claim counts as today's";
      EXPECT_EQ(r.Timer(), c.timer);
      EXPECT_FALSE(r.button->interactable);
      EXPECT_NE(r.Label(), "Checking the time") << "a countdown, not a wait for another answer";
      r.Pass(10.0);
      EXPECT_EQ(r.OpenRequests(), 0) << "no second check during the countdown";
      carried.values = r.s.preferences.values;
    }
    RewardScene nextDay(&carried);
    nextDay.Load();
    nextDay.ServiceSays("2024-01-05/06:00:00");
    EXPECT_EQ(nextDay.Label(), "CLAIM REWARD");
    EXPECT_TRUE(nextDay.button->interactable);
  }
}

TEST(DailyReward, AFailedOrMalformedCheckKeepsTheClaimAndAsksAgain) {
  struct Case {
    const char* name;
    const char* reply;  // null: no network
    int status;
  };
  // The replies dated 2024-01-06 are a day past the stored claim. If one were accepted in spite of
  // its status or its form, the reward would open at once, so a caption that stays put shows it
  // was refused.
  const Case cases[] = {
      {"no network", nullptr, 0},
      {"an error page", "<html>502 Bad Gateway</html>", 502},
      {"an error page with a good body", "2024-01-06/08:00:00", 500},
      {"no slash", "2024-01-06 08:00:00", 200},
      {"a date out of form", "2024-1-6/08:00:00", 200},
      {"a time of day that does not parse", "2024-01-06/8h00", 200},
      {"an empty reply", "", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewardScene r;
    r.StoreClaim("07:00:00", 20240105);
    r.Load();
    if (c.reply) {
      r.ServiceSays(c.reply, c.status);
    } else {
      r.ServiceUnreachable();
    }
    EXPECT_EQ(r.Label(), "Checking the time");
    EXPECT_FALSE(r.button->interactable);
    EXPECT_EQ(r.Timer(), "07:00:00");
    EXPECT_EQ(r.Date(), 20240105);

    // ServiceSays or ServiceUnreachable has already used 0.75 s, so this stops at about 9.75 s
    // after the failure, just short of the 10 s wait. The next 1.5 s carry the clock past it.
    r.Pass(9.0);
    EXPECT_EQ(r.OpenRequests(), 0);
    r.Pass(1.5);
    ASSERT_EQ(r.OpenRequests(), 1) << "asked again after 10 s";
    r.ServiceSays("2024-01-05/08:00:00");
    EXPECT_EQ(r.Label(), "CLAIM REWARD") << "the 2-minute interval has passed";
    EXPECT_TRUE(r.button->interactable);
  }
}

TEST(DailyReward, AsksAgainAfter10sThenTwiceAsLongUpTo60s) {
  RewardScene r;
  r.StoreClaim("07:00:00", 20240105);
  r.Load();
  r.ServiceUnreachable();  // both start-up fetches
  const std::size_t first = r.web.getTimes.size();
  // The wait doubles from 10 to 20 to 40; the next step would be 80 and is held at 60, where it
  // stays.
  const double expected[] = {10, 20, 40, 60, 60};
  // The failure was given 0.75 s ago, before the frames that ServiceUnreachable runs. Inside the
  // loop the time is read before that call, so nothing is taken off there.
  double failedAt = r.s.scene.time() - 0.75;
  for (double wait : expected) {
    SCOPED_TRACE(wait);
    // Short frames keep the measured time of the request close to the real wait. The 0.75 s
    // already passed since the failure leaves room for the request to fall inside this stretch,
    // and the next wait can't start until the test fails that request.
    r.Pass(wait, 0.05f);
    ASSERT_EQ(r.web.getTimes.size(), first + 1) << "one request per wait";
    // The wait counts from when the failure reaches the check, a frame or two after the answer.
    EXPECT_NEAR(r.web.getTimes.back() - failedAt, wait, 0.6);
    r.web.getTimes.pop_back();
    failedAt = r.s.scene.time();
    r.ServiceUnreachable();
  }
}

TEST(DailyReward, ACheckCutShortByAHiddenMenuStartsAgainWhenTheMenuComesBack) {
  RewardScene r;
  r.StoreClaim("07:00:00", 20240105);
  r.Load();
  r.s.menu->StartGamePlay();  // the menu and the button go away mid-check
  // 07:30:00 is well past the 2-minute interval, so a check still running would open the reward.
  // The caption doesn't change because the check stopped when its object was switched off, and the
  // answer reaches nobody.
  r.ServiceSays("2024-01-05/07:30:00");
  EXPECT_EQ(r.Label(), "Checking the time");

  r.s.menu->BackToMainMenu();
  r.Pass(0.5);
  ASSERT_EQ(r.OpenRequests(), 1);
  r.ServiceSays("2024-01-05/08:00:00");
  EXPECT_EQ(r.Label(), "CLAIM REWARD");
}

TEST(DailyReward, TenMinutesOfPlayMoveTheCountdownByTenMinutes) {
  RewardScene r;
  r.daily->hours = 1;
  r.daily->minutes = 0;
  r.StoreClaim("07:00:00", 20240105);
  r.Load();
  r.ServiceSays("2024-01-05/07:10:00");
  ASSERT_TRUE(StartsWith(r.Label(), "00:49:")) << r.Label();
  // SecondsLeft is empty unless a countdown is running, so reading it like this needs the answer
  // above. The 2 s tolerance covers the frames run since.
  EXPECT_NEAR(*r.daily->SecondsLeft(), 50 * 60, 2);

  r.s.menu->StartGamePlay();  // the menu, and the reward with it, are off during the run
  r.Pass(600.0);
  EXPECT_NEAR(*r.daily->SecondsLeft(), 40 * 60, 2) << "counted on while the menu was off";
  r.s.menu->BackToMainMenu();
  r.Pass(0.25);
  EXPECT_TRUE(StartsWith(r.Label(), "00:39:")) << r.Label();
  EXPECT_NEAR(r.Fill(), 20.0f / 60.0f, 0.01f);
  EXPECT_EQ(r.OpenRequests(), 0) << "the service is asked only when the countdown runs out";

  // A run longer than what was left: back in the menu, the service is asked at once.
  r.s.menu->StartGamePlay();
  r.Pass(45 * 60);
  // 45 minutes of play against about 40 left: the value stops at zero instead of going negative,
  // and stays there until the menu is back.
  EXPECT_EQ(*r.daily->SecondsLeft(), 0.0);
  r.s.menu->BackToMainMenu();
  r.Pass(0.25);
  EXPECT_EQ(r.OpenRequests(), 1);
  // Empty again rather than zero: while the service is being asked there is no countdown to
  // report.
  EXPECT_FALSE(r.daily->SecondsLeft());
}

TEST(DailyReward, RefusesAnIntervalThatIsNotAPositiveSpan) {
  struct Case {
    int hours, minutes, seconds;
  };
  // Each part has to fit its own place on a clock, not just add up to a positive span: 0:60:0 is
  // refused although it amounts to one hour, and 24:0:0 although it is a whole day.
  const Case cases[] = {{0, 0, 0}, {24, 0, 0}, {0, 60, 0}, {-1, 0, 0}, {0, 0, -5}};
  for (const Case& c : cases) {
    const std::string interval =
        std::to_string(c.hours) + ":" + std::to_string(c.minutes) + ":" + std::to_string(c.seconds);
    SCOPED_TRACE(interval);
    RewardScene r;
    r.daily->hours = c.hours;
    r.daily->minutes = c.minutes;
    r.daily->seconds = c.seconds;
    r.Load();
    EXPECT_TRUE(r.s.log.Contains("the interval hours:minutes:seconds is " + interval));
    EXPECT_TRUE(r.s.log.Contains("data/scene.json"));
    EXPECT_EQ(r.Label(), "NOT READY");
    r.Press();
    EXPECT_EQ(r.daily->claims, 0);
  }
}

// ---- The draws and the payments ----------------------------------------------------------------

TEST(DailyReward, DrawsGiftsAndRaritiesByWeightAndNothingUnlessTheWeightsMakeOneHundred) {
  RewardScene r;
  r.Load();
  struct GiftCase {
    int coins, character, superCoins, draw;
    Gift gift;
  };
  // Each gift takes a run of draws as long as its weight, in the order coins, character, super
  // coins. With 50, 45 and 5 these are 0 to 49, 50 to 94 and 95 to 99, and the table tests both
  // ends of each. A weight of 0 leaves no draw, so 0/0/100 gives super coins even at 0.
  const GiftCase gifts[] = {
      {50, 45, 5, 0, Gift::Coins},
      {50, 45, 5, 49, Gift::Coins},
      {50, 45, 5, 50, Gift::RandomCharacter},
      {50, 45, 5, 94, Gift::RandomCharacter},
      {50, 45, 5, 95, Gift::SuperCoins},
      {50, 45, 5, 99, Gift::SuperCoins},
      {0, 0, 100, 0, Gift::SuperCoins},
      {50, 45, 6, 0, Gift::Undefined},
      {50, 45, 4, 0, Gift::Undefined},
  };
  for (const GiftCase& c : gifts) {
    SCOPED_TRACE(testing::Message()
                 << c.coins << "/" << c.character << "/" << c.superCoins << " drawing " << c.draw);
    r.s.random.ints = {c.draw};
    // The count runs on over the cases, so only the difference matters. Weights that add up to 99
    // or 101 must be turned down before a number is drawn.
    const int calls = r.s.random.intCalls;
    EXPECT_EQ(r.daily->GetRandomGift(c.coins, c.character, c.superCoins), c.gift);
    EXPECT_EQ(r.s.random.intCalls - calls, c.gift == Gift::Undefined ? 0 : 1);
  }

  struct ClassCase {
    int common, rare, epic, secret, draw;
    Class drawn;
  };
  // The same rule with four shares: 0 to 69 Common, 70 to 89 Rare, 90 to 94 Epic and 95 to 99
  // Secret. Legendary has no share, so it can't be drawn.
  const ClassCase classes[] = {
      {70, 20, 5, 5, 0, Class::Common},  {70, 20, 5, 5, 69, Class::Common},
      {70, 20, 5, 5, 70, Class::Rare},   {70, 20, 5, 5, 89, Class::Rare},
      {70, 20, 5, 5, 90, Class::Epic},   {70, 20, 5, 5, 94, Class::Epic},
      {70, 20, 5, 5, 95, Class::Secret}, {70, 20, 5, 5, 99, Class::Secret},
      {0, 0, 0, 100, 0, Class::Secret},  {70, 20, 5, 4, 0, Class::Undefined},
  };
  for (const ClassCase& c : classes) {
    SCOPED_TRACE(testing::Message() << c.common << "/" << c.rare << "/" << c.epic << "/" << c.secret
                                    << " drawing " << c.draw);
    r.s.random.ints = {c.draw};
    const int calls = r.s.random.intCalls;
    EXPECT_EQ(r.daily->GetRandomCharacterClass(c.common, c.rare, c.epic, c.secret), c.drawn);
    EXPECT_EQ(r.s.random.intCalls - calls, c.drawn == Class::Undefined ? 0 : 1);
  }
}

TEST(DailyReward, PaysTokensFromTheRangeOfTheGiftDrawn) {
  struct Case {
    const char* name;
    int giftDraw;
    DailyReward::RewardRange coins, superCoins;
    int amountDraw;
    int paid;
    const char* text;
  };
  // The amount is scripted as the value itself, not as an offset from the low end: 20 of 10..20
  // pays 20. Where both ends are 35, the scripted 0 has no effect on what is paid.
  const Case cases[] = {
      {"coins", 10, {10, 20}, {100, 200}, 20, 20, "You earned 20 tokens!"},
      {"super coins", 97, {10, 20}, {100, 200}, 150, 150, "You earned 150 tokens!!!!"},
      {"a range of one amount", 0, {35, 35}, {100, 200}, 0, 35, "You earned 35 tokens!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewardScene r;
    r.daily->coinRewardsRange = c.coins;
    r.daily->superCoinRewardRange = c.superCoins;
    r.s.preferences.SetInt("CurrentTokens", 100);
    r.Load();
    r.s.random.ints = {c.giftDraw, c.amountDraw};
    r.Press();
    // The balance is kept in three places, the menu's number, the text on screen and the stored
    // value, and a payment has to bring them to the same sum.
    EXPECT_EQ(r.s.menu->tokens, 100 + c.paid);
    EXPECT_EQ(r.s.reward->text, std::to_string(100 + c.paid));
    EXPECT_EQ(r.s.preferences.GetInt("CurrentTokens"), 100 + c.paid);
    EXPECT_EQ(r.daily->rewardText->text, c.text);
    EXPECT_TRUE(r.panel->activeSelf());
  }
}

TEST(DailyReward, TokensPaidOnANearlyFullBalanceStopAtTheLargestInt) {
  constexpr int kMax = std::numeric_limits<int>::max();
  RewardScene r;
  r.daily->coinRewardsRange = {10, 20};
  // Five below the largest int, so a plain addition of 20 would overflow by 15, which is undefined
  // for a signed int in C++. The payment must stop at the limit.
  r.s.preferences.SetInt("CurrentTokens", kMax - 5);
  r.Load();
  r.s.random.ints = {10, 20};  // coins, then the amount 20
  r.Press();
  EXPECT_EQ(r.s.menu->tokens, kMax);
  EXPECT_EQ(r.s.preferences.GetInt("CurrentTokens"), kMax);
  EXPECT_EQ(r.daily->rewardText->text, "You earned 20 tokens!") << "the text says what was drawn";
}

// The lists hold one number each while a rarity has a locked character ("" when none is left).
TEST(DailyReward, ARandomCharacterClimbsToTheNextRarityWithOneLeftElsePaysTokens) {
  struct Case {
    const char* name;
    int classDraw;  // 0 Common, 70 Rare, 90 Epic, 95 Secret
    const char* common;
    const char* rare;
    const char* epic;
    const char* secret;
    const char* unlocked;  // the pool key of the character unlocked; null: tokens paid
  };
  // The climb only goes up. A rare drawn with Rare and Epic empty ends at Secret although a common
  // one is still locked, and an epic drawn with Epic and Secret empty pays tokens although Common
  // and Rare still have one each.
  const Case cases[] = {
      {"a common one left", 0, "1", "0", "0", "0", "Common character1Common"},
      {"no common left", 0, "", "0", "0", "0", "Rare character0Rare"},
      {"only a secret left", 0, "", "", "", "0", "Secret character0Secret"},
      {"a rare drawn, rare and epic gone", 70, "1", "", "", "0", "Secret character0Secret"},
      {"an epic drawn, epic and secret gone", 90, "1", "0", "", "", nullptr},
      {"every drawable one unlocked", 0, "", "", "", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewardScene r;
    r.s.preferences.SetString("common", c.common);
    r.s.preferences.SetString("rare", c.rare);
    r.s.preferences.SetString("epic", c.epic);
    r.s.preferences.SetString("secret", c.secret);
    // One possible amount, so the tokens paid in place of a character don't depend on a third
    // draw, which the script doesn't give.
    r.daily->coinRewardsRange = {25, 25};
    r.Load();
    r.s.random.ints = {60, c.classDraw};  // a random character, then its rarity
    r.Press();
    EXPECT_EQ(r.daily->myGift, Gift::RandomCharacter);
    if (c.unlocked) {
      EXPECT_EQ(r.s.preferences.GetInt(c.unlocked), 1);
      EXPECT_EQ(r.daily->rewardText->text, "A random character has been unlocked!");
      EXPECT_EQ(r.s.menu->tokens, 0);
    } else {
      EXPECT_EQ(r.daily->rewardText->text, "You earned 25 tokens!");
      EXPECT_EQ(r.s.menu->tokens, 25);
    }
    for (CharacterIcon* icon : r.s.scene.FindObjectsOfType<CharacterIcon>(true))
      EXPECT_FALSE(icon->isGiftedCharacter) << icon->charName << ": only cards give gifted ones";
  }
}

TEST(DailyReward, UnlockCharacterClimbsOneRarityAndNeverReachesLegendary) {
  RewardScene r;
  // With the lists empty there is nothing to unlock, so each call can only answer with the rarity
  // to try next.
  for (const char* key : {"common", "rare", "epic", "secret"}) r.s.preferences.SetString(key, "");
  r.Load();
  struct Case {
    Class asked, answer;
  };
  const Case cases[] = {{Class::Common, Class::Rare},         {Class::Rare, Class::Epic},
                        {Class::Epic, Class::Secret},         {Class::Secret, Class::Undefined},
                        {Class::Legendary, Class::Undefined}, {Class::Undefined, Class::Undefined}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.asked));
    // One call moves one step and leaves the next to its caller: from Common to Secret takes
    // three. Undefined ends the climb, and it is also the answer for Legendary and for Undefined
    // itself.
    EXPECT_EQ(r.daily->UnlockCharacter(c.asked), c.answer);
  }
}

// The SDK stand-ins of the ordered channels, also keeping each event's first parameter by name.
class KeepingAttribution : public OrderedChannels::AttributionSdk {
 public:
  using AttributionSdk::AttributionSdk;
  std::map<std::string, std::string> firstValue;
  // Copies the first parameter and then passes the event on, since the base class is what writes
  // it into the shared order. An event without parameters throws at at(0), and a later event of
  // the same name replaces the earlier entry.
  void SendEvent(std::string_view name,
                 const std::vector<AttributionParameter>& parameters) override {
    firstValue[std::string(name)] = parameters.at(0).key + "=" + parameters.at(0).value;
    AttributionSdk::SendEvent(name, parameters);
  }
};
class KeepingAnalytics : public OrderedChannels::AnalyticsSdk {
 public:
  using AnalyticsSdk::AnalyticsSdk;
  std::map<std::string, std::string> firstValue;
  // Unlike attribution, an event may come without parameters here and then leaves no entry. If
  // there is a first one it must hold a string, or std::get throws.
  void LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters) override {
    if (!parameters.empty())
      firstValue[std::string(name)] =
          parameters[0].name + "=" + std::get<std::string>(parameters[0].value);
    AnalyticsSdk::LogEvent(name, parameters);
  }
};

// The claim's own record, attribution and event analytics, then the unlock's own reports.
TEST(DailyReward, ReportsTheClaimToEveryChannelInOrderBeforeTheUnlock) {
  RewardScene r;
  OrderedChannels channels;
  KeepingAttribution attribution{channels.order};
  KeepingAnalytics analytics{channels.order};
  r.web.order = &channels.order;
  r.settings.values["analytics.url"] = "http://127.0.0.1/default/QuillonAnalytics";
  // This copy already carries the web requests and settings from the constructor, so only the two
  // SDKs are added. They have to be in place before Load.
  Services services = r.s.scene.services();
  services.attribution = &attribution;
  services.eventAnalytics = &analytics;
  r.s.scene.SetServices(services);
  r.s.scene.CreateObject("Quillon Analytics")->AddComponent<QuillonAnalytics>();
  // Found by its object's name: the daily reward has no reference of its own.
  r.screen->attributionInitialization = r.s.scene.CreateObject("AttributionInitialization")
                                            ->AddComponent<AttributionInitialization>();
  r.Load();
  // Drops what the launch itself reported, so the list compared below starts with the claim.
  channels.order.clear();

  r.s.random.ints = {60, 0};  // a random character, a common one
  r.Press();
  EXPECT_EQ(channels.order, (std::vector<std::string>{
                                "own:GiftClaimed", "attribution:Reward_claimed",
                                "analytics:reward_claim_event", "attribution:Character_unlocked",
                                "analytics:Character Unlocked", "own:CharacterUnlocked"}));
  // The requests also hold the time service's GETs, which have no record to parse. The own record
  // of a claim has no parameters; the kind of reward goes only to attribution and event analytics,
  // as checked below.
  for (const auto& request : r.web.requests) {
    if (request.method != "POST") continue;
    const nlohmann::json record = nlohmann::json::parse(request.body);
    if (record["EventNameString"] == "GiftClaimed") {
      EXPECT_TRUE(record["eventParams"].empty());
    }
  }
  EXPECT_EQ(attribution.firstValue["Reward_claimed"], "af_reward_type=RandomCharacter");
  EXPECT_EQ(analytics.firstValue["reward_claim_event"], "reward_type=RandomCharacter");
  EXPECT_EQ(r.daily->attributionInitialization, r.screen->attributionInitialization);
}

}  // namespace
}  // namespace rotunda
