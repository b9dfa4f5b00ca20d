// The store stand-in: a confirmed purchase raised once on a later frame, cancels and failures
// raising nothing, the product id read at the press, unknown products, hooking inactive buttons,
// the dialog between the game's canvas and the test advertisements' pressed through the real UI
// system, either side going first, and the settings.
#include "sdk/test_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/frame_input.h"
#include "runtime/frame_loop.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"
#include "runtime/ui_layout.h"
#include "runtime/ui_system.h"
#include "sdk/test_ad_mediation.h"
#include "support/memory_settings.h"
#include "support/recorder.h"
#include "support/recording_log.h"
#include "support/ui_stage.h"

namespace rotunda {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The ids tie the catalogue, the purchase buttons and the expected log lines together. An id
// outside these three is what the tests use as an unknown product.
constexpr const char* kSmallPack = "org.rotunda.tokens3000";
constexpr const char* kLargePack = "org.rotunda.tokens12000";
constexpr const char* kNoAds = "org.rotunda.noads";

std::vector<StoreProduct> Catalogue() {
  // Titles and prices are finished display text. The dialog test expects the same bytes back,
  // decimal comma and currency sign included, so nothing may reformat them on the way.
  return {{kSmallPack, "3000 Tokens", "0,99 \xE2\x82\xAC"},
          {kLargePack, "12000 Tokens", "2,99 \xE2\x82\xAC"},
          {kNoAds, "No Ads", "1,99 \xE2\x82\xAC"}};
}

// A widget of `size` pixels at `position` from the centre of its parent.
SceneObject* MakeWidget(Scene& scene, SceneObject* parent, const char* name, Vec2 position,
                        Vec2 size) {
  SceneObject* o = scene.CreateObject(name, parent);
  auto* rect = o->AddComponent<RectTransform>();
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return o;
}

// A game canvas with a shop and an inactive offer panel, the store attached to it, driven by the
// engine's frame loop with the UI system, and a record of every completed purchase.
class Stage : public test::UiStage {
 public:
  // The scene and the log come from the base class and so exist before the store is built from the
  // log. Building the store hooks no button yet; that waits for Attach at the end of the body.
  explicit Stage(TestStoreSettings settings = {}) : store(log, Catalogue(), settings) {
    SceneObject* hud = scene.CreateObject("Canvas");
    hud->AddComponent<Canvas>()->planeDistance = 5.0f;
    // First in the canvas, so the shop's buttons are above it.
    SceneObject* everywhere = scene.CreateObject("Whole Screen Button", hud);
    auto* rect = everywhere->AddComponent<RectTransform>();
    // Anchors at opposite corners with a zero sizeDelta stretch the button over its whole parent.
    // Any press that nothing above it takes therefore lands here and is counted in gamePresses.
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
    everywhere->AddComponent<Button>()->onClick.AddListener([this] { ++gamePresses; });

    SceneObject* shop = scene.CreateObject("Shop", hud);
    small = AddPurchaseButton(shop, "Small Pack", kSmallPack, {-180, 500});
    large = AddPurchaseButton(shop, "Large Pack", kLargePack, {180, 500});
    offerPanel = scene.CreateObject("Offer Panel", hud);
    // Switched off before its button is added and before the store is attached, so the offer
    // button is inactive in the hierarchy when Attach looks for buttons.
    offerPanel->SetActive(false);
    offer = AddPurchaseButton(offerPanel, "Offer", kNoAds, {0, -500});
    SceneObject* label = scene.CreateObject("Price Label Only", shop);
    // A PurchaseButton with no Button beside it has no click to hook. Attach has to name it in the
    // log and leave it out of its count.
    label->AddComponent<PurchaseButton>()->productId = kNoAds;

    // Attach comes after the last button is made, because the buttons it is expected to count are
    // the ones in the scene at this moment.
    store.Attach(scene);
    // Moves the lines written by Attach out of the log, so that each test can compare the whole
    // log with only what its own presses caused. The levels are a separate list and need their own
    // clearing.
    attachLines = std::exchange(log.lines, {});
    log.levels.clear();
  }

  // Paths start below the "Test Store" object. A missing child gives a marker text with the path
  // in it, so a renamed dialog part shows up as a readable mismatch rather than a null access.
  std::string TextOf(const char* path) const {
    const SceneObject* o = scene.Find("Test Store")->FindChild(path);
    return o ? o->GetComponent<Text>()->text : "(missing " + std::string(path) + ")";
  }
  // Asks for the state in the hierarchy, so a control under a hidden parent counts as not shown. A
  // missing object does too, which means a false result alone does not prove that the control
  // exists.
  bool Shown(const char* path) const {
    const SceneObject* o = scene.Find("Test Store")->FindChild(path);
    return o && o->activeInHierarchy();
  }

  std::vector<std::string> attachLines;
  int gamePresses = 0;
  std::vector<std::string> completed;         // "<object>:<product id>"
  std::vector<std::int64_t> completedFrames;  // the frame each was raised in
  PurchaseButton* small = nullptr;
  PurchaseButton* large = nullptr;
  PurchaseButton* offer = nullptr;
  SceneObject* offerPanel = nullptr;
  TestStore store;  // after the scene: it goes first, as in the program

 private:
  PurchaseButton* AddPurchaseButton(SceneObject* parent, const char* name, const char* productId,
                                    Vec2 position) {
    SceneObject* o = MakeWidget(scene, parent, name, position, {300, 120});
    o->AddComponent<Button>();
    auto* purchase = o->AddComponent<PurchaseButton>();
    purchase->productId = productId;
    // The lambda keeps the bare name pointer, which works because the callers pass string
    // literals. Recording the object's name next to the id shows which button raised the event,
    // not just which product was bought.
    purchase->onPurchaseComplete.AddListener([this, name](const std::string& id) {
      completed.push_back(std::string(name) + ":" + id);
      completedFrames.push_back(scene.frameCount());
    });
    return purchase;
  }
};

TEST(TestStore, AConfirmedPurchaseRaisesItsButtonsEventOnceInTheNextFrameWithTheProductId) {
  Stage stage;
  stage.Press(stage.small);
  ASSERT_TRUE(stage.store.dialogShown());
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Heading"), "Test store");
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Note"), "No money is charged");
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Product"), "3000 Tokens");
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Price"), "0,99 \xE2\x82\xAC");
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Cancel Button"), "Cancel");

  stage.Press(stage.store.confirmButton());
  // Read after the press and before the next Frame call, so it is the frame the confirm ended in.
  // If that is frame 7, the event has to be recorded with frame 8.
  const std::int64_t confirmedIn = stage.scene.frameCount();
  EXPECT_FALSE(stage.store.dialogShown());
  EXPECT_TRUE(stage.completed.empty()) << "not in the frame of the confirm";
  stage.Frame();
  EXPECT_THAT(stage.completed, ElementsAre(std::string("Small Pack:") + kSmallPack));
  EXPECT_THAT(stage.completedFrames, ElementsAre(confirmedIn + 1));
  // A further second of frames gives a purchase that was not cleared after being raised the time
  // to be raised again.
  stage.RunFor(1.0);
  EXPECT_EQ(stage.completed.size(), 1u);
  EXPECT_EQ(stage.store.purchasesCompleted(), 1);
  EXPECT_THAT(stage.log.lines, ElementsAre(AllOf(HasSubstr("started"), HasSubstr(kSmallPack)),
                                           AllOf(HasSubstr("completed"), HasSubstr(kSmallPack))));

  // The next purchase runs the same way.
  stage.Press(stage.large);
  stage.Press(stage.store.confirmButton());
  stage.Frame();
  // The list still holds the first purchase, so only its last entry belongs to this one.
  EXPECT_EQ(stage.completed.back(), std::string("Large Pack:") + kLargePack);
  EXPECT_EQ(stage.store.purchasesCompleted(), 2);
}

TEST(TestStore, ACancelledOrFailedPurchaseRaisesNothing) {
  struct Case {
    const char* name;
    bool failPurchases;
    bool pressBuy;                   // before the cancel / close control
    std::vector<const char*> lines;  // a word of each log line, in order
  };
  // The second row shows that an injected failure takes effect at Buy and not at opening:
  // cancelling first still logs "cancelled". In the third row closing after the failure adds no
  // line, so the log ends at "failed".
  const Case cases[] = {
      {"cancelled", false, false, {"started", "cancelled"}},
      {"cancelled with failures injected", true, false, {"started", "cancelled"}},
      {"failed, then closed", true, true, {"started", "failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own stage, so the log and the purchase count start from nothing.
    Stage stage(TestStoreSettings{c.failPurchases});
    stage.Press(stage.small);
    if (c.pressBuy) {
      stage.Press(stage.store.confirmButton());
      ASSERT_TRUE(stage.store.dialogShown()) << "the failure is shown";
      EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Status"), "Purchase failed (test)");
      EXPECT_FALSE(stage.Shown("Test Store Dialog/Panel/Buy Button"));
      EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Cancel Button"), "Close");
      // Invoking the event directly goes round the hidden control, so the store itself has to
      // refuse. A second attempt would add a log line and break the expected count of two.
      stage.store.confirmButton()->onClick.Invoke();  // a second try from code: refused
    }
    stage.Press(stage.store.cancelButton());
    EXPECT_FALSE(stage.store.dialogShown());
    stage.RunFor(1.0);
    EXPECT_TRUE(stage.completed.empty());
    EXPECT_EQ(stage.store.purchasesCompleted(), 0);
    // Stops the test on a different length, since the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(stage.log.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_THAT(stage.log.lines[i], HasSubstr(c.lines[i]));
  }
}

TEST(TestStore, TheProductIdIsTheOneTheButtonHoldsAtThePress) {
  Stage stage;
  stage.small->productId = kLargePack;  // as the legendary offer re-points its button
  stage.Press(stage.small);
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Product"), "12000 Tokens");
  stage.small->productId = kNoAds;  // changed again while the dialog is up: too late
  stage.Press(stage.store.confirmButton());
  stage.Frame();
  // The button held the large pack at the press and the no-ads id at the confirm, and the large
  // pack is delivered. The event still comes from the small button, because the button is fixed at
  // the press as well.
  EXPECT_THAT(stage.completed, ElementsAre(std::string("Small Pack:") + kLargePack));
}

TEST(TestStore, AnUnknownProductIsShownWithOnlyACloseControlAndOneWarning) {
  Stage stage;
  stage.small->productId = "org.rotunda.missing";
  stage.Press(stage.small);
  ASSERT_TRUE(stage.store.dialogShown());
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Status"), "Unknown product org.rotunda.missing");
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Product"), "");
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Price"), "");
  EXPECT_FALSE(stage.Shown("Test Store Dialog/Panel/Buy Button"));
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Cancel Button"), "Close");
  // With no catalogue entry there is nothing to buy, so the dialog must stay open and no purchase
  // may become pending. The empty completed list further down checks the second part.
  stage.store.confirmButton()->onClick.Invoke();  // from code: refused
  EXPECT_TRUE(stage.store.dialogShown());

  stage.Press(stage.store.cancelButton());
  EXPECT_FALSE(stage.store.dialogShown());
  stage.RunFor(1.0);
  EXPECT_TRUE(stage.completed.empty());
  // The warning carries the id and the full path of the button, which is enough to find the wrong
  // entry in a scene. It is the only line: no "started" for the opening and no "cancelled" for the
  // close.
  EXPECT_THAT(stage.log.lines, ElementsAre(AllOf(HasSubstr("org.rotunda.missing"),
                                                 HasSubstr("Canvas/Shop/Small Pack"))));
  EXPECT_THAT(stage.log.levels, ElementsAre(LogLevel::Warning));

  // A known product opens as usual afterwards, with its Buy control back in place.
  stage.Press(stage.large);
  EXPECT_TRUE(stage.Shown("Test Store Dialog/Panel/Buy Button"));
  // The previous opening left the unknown-product text here and "Close" on the other control. Each
  // opening has to set both again, or the old state would show beside a valid product.
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Status"), "");
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Cancel Button"), "Cancel");
}

TEST(TestStore, ButtonsOfInactiveObjectsAreHookedAndOnesWithoutAButtonAreNamed) {
  Stage stage;
  // The panel becomes active only after Attach has run, so the press below works only if the hook
  // was placed while the button was inactive.
  stage.offerPanel->SetActive(true);
  stage.Frame();
  stage.Press(stage.offer);
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Product"), "No Ads");
  stage.Press(stage.store.confirmButton());
  stage.Frame();
  EXPECT_THAT(stage.completed, ElementsAre(std::string("Offer:") + kNoAds));

  // The scene has four purchase buttons, and three are hooked: the inactive offer counts, the
  // label without a Button does not.
  EXPECT_THAT(stage.attachLines,
              ElementsAre(HasSubstr("Canvas/Shop/Price Label Only has no Button"),
                          HasSubstr("purchase buttons hooked: 3; products in the catalogue: 3")));
}

TEST(TestStore, WhileTheDialogIsUpOtherPurchaseButtonsDoNothing) {
  Stage stage;
  stage.Press(stage.small);
  stage.Press(stage.large);                               // a real press lands on the backdrop
  // A direct invoke skips the hit test that the backdrop relies on, so the store must check for
  // itself that a dialog is already up. The second invoke tries the same with the button that
  // opened it.
  stage.large->GetComponent<Button>()->onClick.Invoke();  // from code: ignored
  stage.small->GetComponent<Button>()->onClick.Invoke();
  EXPECT_EQ(stage.TextOf("Test Store Dialog/Panel/Product"), "3000 Tokens");
  EXPECT_EQ(stage.gamePresses, 0);
  stage.Press(stage.store.confirmButton());
  stage.RunFor(0.5);
  EXPECT_THAT(stage.completed, ElementsAre(std::string("Small Pack:") + kSmallPack));
  EXPECT_EQ(stage.log.lines.size(), 2u) << "one started, one completed";
}

TEST(TestStore, TheDialogIsOverTheGameAndUnderTheTestAdvertisements) {
  Stage stage;
  RecordingLog adsLog;
  TestAdSettings adSettings;
  // A short load delay, so that the half second run below is enough for a video to be available.
  adSettings.loadDelay = 0.1;
  // Declared after the stage and therefore destroyed before it, while the scene it is attached to
  // still exists.
  TestAdMediation ads(adsLog, adSettings, 1);
  ads.Attach(stage.scene);
  ads.Start("0a1b2c3d");
  stage.RunFor(0.5);
  ASSERT_TRUE(ads.IsRewardedVideoAvailable());

  stage.Press(stage.small);
  // Both controls must keep a size of at least 100 each way after layout, so that they stay easy
  // to press.
  for (const Button* control : {stage.store.confirmButton(), stage.store.cancelButton()}) {
    const Rect r = LayoutRect(*control->gameObject());
    EXPECT_GE(r.height, 100.0f) << control->gameObject()->name();
    EXPECT_GE(r.width, 100.0f) << control->gameObject()->name();
  }
  stage.Press(Vec2{40, 40});  // on the backdrop, over the game's whole-screen button
  EXPECT_TRUE(stage.store.dialogShown());
  EXPECT_EQ(stage.gamePresses, 0);

  ads.ShowRewardedVideo();
  // The press goes to the place of the Buy control, but the advertisement lies above it and takes
  // it. A dialog that closed here would mean the order of the two was wrong.
  stage.Press(stage.store.confirmButton());  // on the advertisement
  EXPECT_TRUE(stage.store.dialogShown());
  stage.Press(ads.closeButton());
  EXPECT_FALSE(ads.overlayShown());
  stage.Press(stage.store.confirmButton());
  EXPECT_FALSE(stage.store.dialogShown());
  stage.Frame();
  EXPECT_THAT(stage.completed, ElementsAre(std::string("Small Pack:") + kSmallPack));
  EXPECT_EQ(stage.gamePresses, 0);

  // The same point that the backdrop covered earlier. The count going from 0 to 1 shows that the
  // game's button was reachable there all along and that only the dialog kept the press from it.
  stage.Press(Vec2{40, 40});
  EXPECT_EQ(stage.gamePresses, 1) << "the game has its presses back";
}

TEST(TestStore, EitherTheStoreOrTheSceneMayGoFirst) {
  // There is no canvas here, so the tests below invoke the click events directly and need neither
  // layout nor hit testing.
  const auto makeButton = [](Scene& scene) {
    SceneObject* o = scene.CreateObject("Small Pack");
    auto* purchase = o->AddComponent<PurchaseButton>();
    purchase->productId = kSmallPack;
    return std::pair{o->AddComponent<Button>(), purchase};
  };
  {
    RecordingLog log;
    Scene scene{Services{&log}};
    auto [button, purchase] = makeButton(scene);
    int raised = 0;
    purchase->onPurchaseComplete.AddListener([&](const std::string&) { ++raised; });
    // Held by pointer so that it can be destroyed in the middle of the block while the scene lives
    // on.
    auto store = std::make_unique<TestStore>(log, Catalogue(), TestStoreSettings{});
    store->Attach(scene);
    scene.Load();
    button->onClick.Invoke();
    // Fetched while the store exists, because it is clicked again after the store has gone. That
    // later click relies on the scene still holding the button.
    Button* confirm = store->confirmButton();
    confirm->onClick.Invoke();  // pending when the store goes
    store.reset();
    test::RunFrame(scene);
    // Both buttons outlive the store. A listener it had left on either of them would now call into
    // a destroyed object.
    button->onClick.Invoke();
    confirm->onClick.Invoke();
    test::RunFrame(scene);
    EXPECT_EQ(raised, 0);
  }
  {
    RecordingLog log;
    // Declared outside the inner block, so the scene's destructor runs first, at the closing
    // brace.
    TestStore store(log, Catalogue(), TestStoreSettings{});
    {
      Scene scene{Services{&log}};
      Button* button = makeButton(scene).first;
      store.Attach(scene);
      scene.Load();
      button->onClick.Invoke();
      store.confirmButton()->onClick.Invoke();  // pending when the scene goes
    }
    // Called by hand, as no scene is left to drive the store. The confirmed purchase must be
    // dropped here, since the button that would raise it went with the scene.
    store.Advance();
    EXPECT_FALSE(store.dialogShown());
    EXPECT_EQ(store.confirmButton(), nullptr);
    EXPECT_EQ(store.purchasesCompleted(), 0);
  }
}

TEST(TestStore, ATwiceListedProductIsReportedAndTheFirstEntryUsed) {
  RecordingLog log;
  std::vector<StoreProduct> catalogue = Catalogue();
  catalogue.push_back({kSmallPack, "Another Pack", "9,99 \xE2\x82\xAC"});
  TestStore store(log, catalogue, TestStoreSettings{});
  // The duplicate is reported by the constructor; no scene or Attach is needed.
  EXPECT_THAT(log.lines, ElementsAre(AllOf(HasSubstr(kSmallPack), HasSubstr("twice"))));
  ASSERT_NE(store.Find(kSmallPack), nullptr);
  // The second entry with this id was appended at the end, so finding the original title proves
  // that a later entry does not replace an earlier one.
  EXPECT_EQ(store.Find(kSmallPack)->title, "3000 Tokens");
}

TEST(TestStoreSettings, FailPurchasesIsReadAsAFlagAndABadValueNamesTheKey) {
  struct Case {
    const char* name;
    MemorySettings settings;
    bool failPurchases;
  };
  const Case cases[] = {
      {"unset", {}, false},
      {"true", {{"store.failPurchases", "true"}}, true},
      {"1 from the environment", {{"store.failPurchases", "1"}}, true},
      {"false", {{"store.failPurchases", "false"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TestStoreSettings::From(c.settings).failPurchases, c.failPurchases);
  }
  // Reaching ADD_FAILURE means the value was accepted. An exception of another type is not caught
  // here and fails the test as well.
  try {
    TestStoreSettings::From(MemorySettings{{"store.failPurchases", "yes"}});
    ADD_FAILURE() << "no error";
  } catch (const SettingsError& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr("store.failPurchases"), HasSubstr("true or false")));
  }
}

}  // namespace
}  // namespace rotunda
