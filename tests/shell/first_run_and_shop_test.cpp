// The shell in the run scene: the privacy-policy gate and the tutorial of a first launch, the
// credit of purchases, token counters, and the reports of a rating.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/shell/iap_manager.h"
#include "game/shell/privacy_policy.h"
#include "game/shell/purchase_tracking.h"
#include "game/shell/rating_reports.h"
#include "game/shell/tutorials.h"
#include "game/state/saved_state.h"
#include "run/run_scene.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"
#include "support/memory_settings.h"
#include "support/ordered_channels.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// The run scene with the shell: the policy screen, whose child carries the gate, the tutorial
// views and their component on an object that is off at launch, and the reporting channels.
struct Shell {
  // Stays first, because the members below create their objects in its scene and read its audio
  // players while they are being initialised.
  RunScene s;
  OrderedChannels channels;
  MemorySettings settings{{"privacy.url", "https://example.org/privacy-policy"}};
  SceneObject* policyScreen = s.scene.CreateObject("Policy Screen");
  PrivacyPolicy* policy = s.scene.CreateObject("Gate", policyScreen)->AddComponent<PrivacyPolicy>();
  SceneObject* tutorialsObject = s.scene.CreateObject("Tutorials");
  Tutorials* tutorials = tutorialsObject->AddComponent<Tutorials>();
  AttributionInitialization* attribution = nullptr;
  // The cast is unchecked and relies on the run scene having put recording sources into these
  // players.
  RecordingAudioSource* music = static_cast<RecordingAudioSource*>(s.audio->musicPlayer);
  RecordingAudioSource* tutorialMusic =
      static_cast<RecordingAudioSource*>(s.audio->tutorialsPlayer);

  explicit Shell(const MemoryPreferences* carried = nullptr) {
    // Takes over the stored values of an earlier Shell, which makes this one a later launch on the
    // same device. It has to happen before Load, where the stored choices take effect.
    if (carried) s.preferences.values = carried->values;
    attribution = channels.Install(s.scene, settings);
    s.scene.CreateObject("IAP Manager")->AddComponent<IAPManager>();
    // The gate's mainMenu is the object that carries Tutorials. It is off until something turns it
    // on, and the first-launch test expects no tutorial before the policy is accepted.
    policy->mainMenu = tutorialsObject;
    tutorialsObject->SetActive(false);
    tutorials->tutorialsBG = s.scene.CreateObject("Tutorial Background");
    tutorials->tutorials = s.scene.CreateObject("Tutorial View");
    tutorials->tutorialsBG->SetActive(false);
    tutorials->tutorials->SetActive(false);
    // The clips are filled by position: tutorials, gamePlay, winning, lost. Reordering the fields
    // would silently swap the tunes.
    s.audio->music = {{"tutorials"}, {"gamePlay"}, {"winning"}, {"lost"}};
  }
  // Runs one frame after loading, so a test starts once the work of the first frame is done.
  void Load() {
    s.Load();
    s.Frame();
  }
  // Reads the view's own switch, not that of its parents or of the background, which is a separate
  // object.
  bool TutorialShown() const { return tutorials->tutorials->activeSelf(); }
  // Counts exact matches of "channel:event", each comparison adding 0 or 1. Two
  // "attribution:af_purchase" entries give 2, whatever was sent between them.
  int Sent(const std::string& entry) const {
    int n = 0;
    for (const std::string& e : channels.order) n += e == entry;
    return n;
  }
};

TEST(PrivacyPolicy, AcceptedOnceItIsReportedOnceOpensTheTutorialAndNeverShowsAgain) {
  Shell first;
  first.Load();
  EXPECT_TRUE(first.policyScreen->activeSelf());
  EXPECT_FALSE(first.TutorialShown());
  first.policy->OpenLink();
  EXPECT_EQ(first.s.device.openedUrls,
            std::vector<std::string>{"https://example.org/privacy-policy"});

  first.policy->AcceptPolicy();
  EXPECT_FALSE(first.policyScreen->activeSelf());
  EXPECT_EQ(first.s.preferences.GetInt("ACCEPTED_POLICY"), 1);
  EXPECT_EQ(first.Sent("own:PrivacyPolicyAccepted"), 1);
  EXPECT_TRUE(first.TutorialShown());  // once, by itself, on the first acceptance
  EXPECT_EQ(first.s.preferences.GetInt("FIRST_INSTALL"), 1);
  ASSERT_FALSE(first.tutorialMusic->calls.empty());

  // A new scene with new channels on the old stored values, so the count of 0 below covers this
  // launch alone.
  Shell later(&first.s.preferences);
  later.Load();  // closed before the first frame is seen
  EXPECT_FALSE(later.policyScreen->activeSelf());
  EXPECT_FALSE(later.TutorialShown());
  EXPECT_EQ(later.Sent("own:PrivacyPolicyAccepted"), 0);
}

TEST(Tutorials, ClosedFromTheMenuTheMusicStaysPausedFromThePausePanelItResumes) {
  struct Case {
    const char* name;
    bool paused;
    const char* lastMusicCall;
  };
  for (const Case& c :
       {Case{"from the menu", false, "Pause"}, Case{"paused run", true, "Resume"}}) {
    SCOPED_TRACE(c.name);
    Shell shell;
    shell.Load();
    // The flag decides how closing treats the music. With false, the Pause from opening stays the
    // last call; with true, a Resume follows it.
    shell.s.menu->isPaused = c.paused;
    shell.tutorials->OpenTurorials();
    EXPECT_TRUE(shell.TutorialShown());
    EXPECT_TRUE(shell.tutorials->tutorialsBG->activeSelf());
    shell.tutorials->CloseTutorials();
    EXPECT_FALSE(shell.TutorialShown());
    EXPECT_EQ(shell.tutorialMusic->calls.back(), "Stop");
    EXPECT_EQ(shell.music->calls.back(), c.lastMusicCall);
  }
}

// A store button of the scene, its completed purchases credited and reported as the shop does.
struct ShopItem {
  PurchaseButton* button;
  Text* price;
};
// A positive token count makes the purchase credit that many tokens, and zero makes it remove the
// ads. Both listeners look up IAPManager::iAPManager when the purchase completes, so the manager
// need not be registered while the button is wired. The count is captured by value because the
// parameter is gone by then.
ShopItem AddItem(Shell& shell, const std::string& id, const std::string& priceText, int tokens) {
  SceneObject* o = shell.s.scene.CreateObject("Buy " + id);
  auto* button = o->AddComponent<PurchaseButton>();
  button->productId = id;
  auto* price = o->AddComponent<Text>();
  price->text = priceText;
  if (tokens > 0)
    button->onPurchaseComplete.AddListener(
        [tokens](const std::string&) { IAPManager::iAPManager->PurchaseCoins(tokens); });
  else
    button->onPurchaseComplete.AddListener(
        [](const std::string&) { IAPManager::iAPManager->RemoveADs(); });
  auto* tracking = o->AddComponent<PurchaseTracking>();
  tracking->attributionInitialization = shell.attribution;
  tracking->iAPButton = button;
  tracking->itemValue = price;
  return {button, price};
}

TEST(Shop, ACompletedPurchaseIsCreditedOnceSavedAtOnceAndReported) {
  Shell shell;
  const ShopItem pack = AddItem(shell, "org.rotunda.tokens3000", "0,99 €", 3000);
  shell.Load();
  // Set after Load so that loading cannot replace it; 40 + 3000 gives the 3040 expected in the
  // balance, the label and the store.
  shell.s.menu->tokens = 40;
  // Drops what loading reported, because the whole list is compared below.
  shell.channels.order.clear();
  // Loading may save as well, so the test counts from here instead of from zero.
  const int saves = shell.s.preferences.saves;

  pack.button->onPurchaseComplete.Invoke("org.rotunda.tokens3000");
  EXPECT_EQ(shell.s.menu->tokens, 3040);
  EXPECT_EQ(shell.s.menu->reward->text, "3040");
  EXPECT_EQ(shell.s.preferences.GetInt("CurrentTokens"), 3040);
  EXPECT_EQ(shell.s.preferences.saves, saves + 1);  // committed now, not at the frame's end
  EXPECT_EQ(shell.channels.order,
            (std::vector<std::string>{"attribution:af_purchase", "own:ItemPurchased"}));
}

TEST(Shop, APurchaseOnANearlyFullBalanceStopsAtTheLargestInt) {
  Shell shell;
  const ShopItem pack = AddItem(shell, "org.rotunda.tokens3000", "0,99 €", 3000);
  shell.Load();
  // Leaves room for 1000 tokens while the pack brings 3000. A plain sum would pass the largest int
  // by 2000, and signed overflow is undefined, so the credit has to be limited before it is added.
  shell.s.menu->tokens = std::numeric_limits<int>::max() - 1000;
  pack.button->onPurchaseComplete.Invoke("org.rotunda.tokens3000");
  EXPECT_EQ(shell.s.menu->tokens, std::numeric_limits<int>::max());
  EXPECT_EQ(shell.s.preferences.GetInt("CurrentTokens"), std::numeric_limits<int>::max());
}

TEST(Shop, TheAdRemovalBoughtTwiceStaysOne) {
  Shell shell;
  const ShopItem removal = AddItem(shell, "org.rotunda.removeads", "2,99 €", 0);
  shell.Load();
  removal.button->onPurchaseComplete.Invoke("org.rotunda.removeads");
  removal.button->onPurchaseComplete.Invoke("org.rotunda.removeads");
  // The stored value is a flag and not a count, so the second completion leaves it at 1.
  EXPECT_EQ(shell.s.preferences.GetInt("ADs Removed"), 1);
  EXPECT_EQ(shell.Sent("attribution:af_purchase"), 2);  // each completion is reported
}

TEST(Tokens, ACounterShowsACreditMadeElsewhereInTheNextFrame) {
  Shell shell;
  auto* counter = shell.s.scene.CreateObject("Counter")->AddComponent<Tokens>();
  counter->Reward = counter->gameObject()->AddComponent<Text>();
  shell.Load();
  shell.s.menu->tokens += 150;  // a gift, say, that tells no counter
  shell.s.Frame();
  // Compared with the live balance, so the test does not depend on what the run scene starts with.
  EXPECT_EQ(counter->Reward->text, std::to_string(shell.s.menu->tokens));
}

TEST(RatingReports, EachStarIsReportedWithItsRatingText) {
  struct Case {
    int star;
    const char* text;
  };
  // Stars count from zero and each is worth half a point: star 3 gives (3 + 1) * 0.5 = 2. Whole
  // values are written without decimals, so the text is "2" and not "2.0".
  const Case cases[] = {{0, "0.5"}, {1, "1"}, {2, "1.5"}, {3, "2"}, {4, "2.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Shell shell;
    auto* ratings = shell.s.scene.CreateObject("Rate")->AddComponent<RatingReports>();
    ratings->attributionInitialization = shell.attribution;
    shell.Load();
    shell.channels.order.clear();
    shell.s.rateUs.onRated.Invoke((c.star + 1) * 0.5f);
    // The order is part of the check: own channel, then attribution, then analytics, with nothing
    // else in between.
    EXPECT_EQ(
        shell.channels.order,
        (std::vector<std::string>{"own:GameRated", "attribution:af_rate", "analytics:Game Rated"}));
    EXPECT_EQ(shell.channels.web.last["eventParams"][0]["Key"], "Stars");
    EXPECT_EQ(shell.channels.web.last["eventParams"][0]["Value"], c.text);
    ASSERT_EQ(shell.channels.attribution.last.size(), 1u);
    EXPECT_EQ(shell.channels.attribution.last[0].key, "af_rating_value");
    EXPECT_EQ(shell.channels.attribution.last[0].value, c.text);
    ASSERT_EQ(shell.channels.analytics.last.size(), 1u);
    // Analytics gets the number itself, where the other two channels get text. Halves are exact in
    // binary, so the float raised by the event equals this double without a tolerance.
    EXPECT_EQ(std::get<double>(shell.channels.analytics.last[0].value), (c.star + 1) * 0.5);
    EXPECT_EQ(ratings->ratingsSent, 1);
  }
}

}  // namespace
}  // namespace rotunda
