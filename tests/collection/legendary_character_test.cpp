// Legendary characters in the run scene: the video count through the rewarded video, the
// purchase, a restart over the same store, the entry's press actions, playing the character, the
// details panel, and the unlock's reports in order.
#include "game/collection/legendary_character.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ads/rewarded_ad.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/boss_pool.h"
#include "run/run_scene.h"
#include "runtime/analytics_tracker.h"
#include "runtime/store_purchasing.h"
#include "support/fake_ad_mediation.h"
#include "support/memory_settings.h"
#include "support/ordered_channels.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// The run scene's roster holds two legendary characters, so the scene has two entries.
struct EntryData {
  // The name is also a save key: the unlock flag is stored under "0" and the video count under "0
  // Videos Watched". With "Legendary" appended it is the roster's name for the character, so "1"
  // plays as "1Legendary".
  const char* charName;
  // The two entries have different maximums, so a progress text such as "0/3" or "0/5" also shows
  // which entry the panel is reading.
  int maxVideosNum;
  const char* productId;
};
constexpr EntryData kEntries[] = {{"0", 3, "org.rotunda.legendary0"},
                                  {"1", 5, "org.rotunda.legendary1"}};

// The catalogue's legendary part over the run scene: a catalogue without pools (for the unlock
// count), a boss pool (for the secret-boss flag), the rewarded video, the two entries on a shown
// screen, and the offer, use and details panels, switched off, bound as the game's scene binds
// them. Prepare the store, then Load().
struct LegendaryScene {
  RunScene s;
  FakeAdMediation ads;
  MemorySettings settings;
  // The pointers from here on refer to objects and components made through the scene. The fixture
  // deletes none of them.
  CharacterIconPool* catalogue = nullptr;
  BossPool* bosses = nullptr;
  std::vector<LegendaryCharacterIcon*> entries;
  std::vector<Text*> entryTexts;
  SceneObject* offer = nullptr;
  LegendaryCharacterPanel* panel = nullptr;
  Image* offerImage = nullptr;
  Text* progress = nullptr;
  PurchaseButton* iap = nullptr;
  Button* watch = nullptr;
  SceneObject* use = nullptr;
  Image* useImage = nullptr;
  Button* useButton = nullptr;
  SceneObject* details = nullptr;
  LegendaryCharacterStatesPanel* states = nullptr;

  // The carried values are copied in, so the store passed here is not written by this scene. With
  // null the run scene keeps the preferences it came with.
  explicit LegendaryScene(const MemoryPreferences* carried = nullptr) {
    if (carried) s.preferences.values = carried->values;
    // The set is copied out, changed in two places and put back, so the run scene's other services
    // stay in use.
    Services services = s.scene.services();
    services.adMediation = &ads;
    services.settings = &settings;
    s.scene.SetServices(services);
    ads.rewardedVideoAvailable = true;
    // A child of the roster's object: made before the menu, as in the game.
    catalogue = s.scene.CreateObject("Character Icon Pool", s.pool->gameObject())
                    ->AddComponent<CharacterIconPool>();
    bosses = s.scene.CreateObject("BossPool")->AddComponent<BossPool>();
    s.scene.CreateObject("Ads")->AddComponent<RewardedAd>();
    // The panels must come first: each entry is handed the offer and use panels, and the last
    // lines of BuildEntries write through `panel` and `states`, which are null until BuildPanels
    // has run.
    BuildPanels();
    BuildEntries();
  }

  // Load, then the first frame: the entries read their video counts, the rewarded video listens.
  void Load() {
    s.Load();
    s.Frame();
  }
  // This runs the button's listeners directly, with no check here that the button is shown, so a
  // test can press a control whatever panel is up.
  static void Press(Button& button) { button.onClick.Invoke(); }
  void PressEntry(int i) { Press(*entries[i]->button); }
  // One rewarded video from the offer panel's control, rewarded by the network.
  void WatchVideo() {
    // The press must come before the reward, because its listener is what sets the ad's place to
    // UnlockLegendaryCharacter. The reward then counts for the character the offer panel holds.
    Press(*watch);
    ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
  }
  // The default of -1 means that the key was never written, which tells an untouched key apart
  // from a stored 0.
  int Saved(const std::string& key) const { return s.preferences.GetInt(key, -1); }

 private:
  void BuildPanels() {
    Scene& scene = s.scene;
    SceneObject* screen = scene.CreateObject("Catalogue Screen");
    offer = scene.CreateObject(std::string(LegendaryCharacterPanel::kObjectName), screen);
    // The panel is off before its component goes on, so it first comes up through an entry's
    // press.
    offer->SetActive(false);
    panel = offer->AddComponent<LegendaryCharacterPanel>();
    panel->legendaryCharacterImage = offerImage =
        scene.CreateObject("Picture", offer)->AddComponent<Image>();
    panel->watchVideosTxt = progress = scene.CreateObject("Progress", offer)->AddComponent<Text>();
    SceneObject* purchase = scene.CreateObject("Purchase", offer);
    purchase->AddComponent<Button>();
    panel->iapButton = iap = purchase->AddComponent<PurchaseButton>();
    // The listener ignores the product id it receives: the purchase goes to whichever character
    // the panel holds at that moment. It also captures `this`, so the fixture must stay at the
    // address where it was built.
    iap->onPurchaseComplete.AddListener(
        [this](const std::string&) { panel->PurchaseLegendaryCharacter(); });
    SceneObject* watchObject = scene.CreateObject("Watch Video", offer);
    watch = watchObject->AddComponent<Button>();
    auto* place = watchObject->AddComponent<RewardedAdPlace>();
    place->adPlace = RewardedAd::AdPlace::UnlockLegendaryCharacter;
    // The shared RewardedAd is looked up at the press, not when the listener is bound. The ad is
    // shown first and its place set after, so a reward has to be sent once both calls are done.
    watch->onClick.AddListener([place] {
      RewardedAd::rewardedAd->ShowRewardedAd();
      place->SetAdPlace();
    });

    use = scene.CreateObject("Unlock Legendary Character Panel", screen);
    use->SetActive(false);
    useImage = scene.CreateObject("Picture", use)->AddComponent<Image>();
    // Nothing is bound to this button here; the action that plays the character comes from the
    // code under test.
    useButton = scene.CreateObject("Use Button", use)->AddComponent<Button>();
    panel->UnlockLegendaryCharacterPanel = use;

    details = scene.CreateObject("Legendary Character States Panel", screen);
    details->SetActive(false);
    states = details->AddComponent<LegendaryCharacterStatesPanel>();
    states->CharacterImage = scene.CreateObject("Picture", details)->AddComponent<Image>();
    states->CharacterNameText = scene.CreateObject("Name", details)->AddComponent<Text>();
    states->CharacterSpeedText = scene.CreateObject("Speed", details)->AddComponent<Text>();
    states->CharacterShootingText = scene.CreateObject("Shooting", details)->AddComponent<Text>();
  }

  void BuildEntries() {
    Scene& scene = s.scene;
    SceneObject* grid = scene.CreateObject("Legendary Grid");
    for (int i = 0; i < 2; ++i) {
      const EntryData& data = kEntries[i];
      SceneObject* object = scene.CreateObject("Legendary " + std::to_string(i), grid);
      object->AddComponent<Image>();
      auto* button = object->AddComponent<Button>();
      auto* icon = object->AddComponent<LegendaryCharacterIcon>();
      icon->charName = data.charName;
      icon->lockedSprite = std::string("legendary-") + data.charName + "-locked";
      icon->unlockedSprite = std::string("legendary-") + data.charName;
      icon->maxVideosNum = data.maxVideosNum;
      icon->productId = data.productId;
      icon->displayText = scene.CreateObject("Videos", object)->AddComponent<Text>();
      // Despite its name this member takes the offer's scene object, not the component of that
      // type, which is `panel`.
      icon->LegendaryCharacterPanel = offer;
      icon->UnlockLegendaryCharacterPanel = use;
      // The captured i is the entry's position in `entries`, which both panels receive as their
      // icons, so SetID(i) selects the character of kEntries[i]. The entry adds its own opening
      // action to the same button separately.
      button->onClick.AddListener([this, i] {
        panel->SetID(i);
        states->SetID(i);
      });
      entries.push_back(icon);
      entryTexts.push_back(icon->displayText);
    }
    // Assigned after the loop, when `entries` is complete. Its size is the limit for SetID: with
    // two icons, 0 and 1 are accepted and 2 is refused.
    panel->icons = entries;
    states->icons = entries;
  }
};

// ---- The video count ---------------------------------------------------------------------------

TEST(LegendaryCharacter, ThreeVideosUnlockTheOfferedCharacterAndAFourthOnlyCounts) {
  LegendaryScene l;
  l.Load();
  // The test compares against the total after loading, so it does not depend on what start-up has
  // already counted.
  const int unlocksBefore = l.catalogue->numOfUnloackedChars;
  EXPECT_EQ(l.entryTexts[0]->text, "3 Videos");
  l.PressEntry(0);
  EXPECT_TRUE(l.offer->activeSelf());
  EXPECT_EQ(l.progress->text, "0/3");
  EXPECT_EQ(l.offerImage->sprite, "legendary-0-locked");

  struct Step {
    int watched;
    const char* panelText;
    const char* entryText;
    bool unlocked;
  };
  // The panel shows watched over maximum and the entry shows what is left: after one video of
  // three, "1/3" and 3 - 1 = "2 Videos". The word stays plural for one.
  const Step steps[] = {
      {1, "1/3", "2 Videos", false},
      {2, "2/3", "1 Videos", false},
      {3, "3/3", "0 Videos", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.panelText);
    l.WatchVideo();
    l.s.Frame();
    EXPECT_EQ(l.entries[0]->currentVideosNum, step.watched);
    EXPECT_EQ(l.Saved("0 Videos Watched"), step.watched);
    EXPECT_EQ(l.progress->text, step.panelText);
    EXPECT_EQ(l.entryTexts[0]->text, step.entryText);
    // Until the maximum is reached the unlock flag is not written at all, hence -1 and not 0.
    EXPECT_EQ(l.Saved("0"), step.unlocked ? 1 : -1);
    EXPECT_EQ(l.use->activeSelf(), step.unlocked);
  }
  EXPECT_EQ(l.useImage->sprite, "legendary-0");
  EXPECT_EQ(l.entries[0]->image->sprite, "legendary-0");
  EXPECT_FALSE(l.entries[0]->isPurchased);  // a video unlock leaves the count showing
  EXPECT_EQ(l.catalogue->numOfUnloackedChars, unlocksBefore + 1);
  EXPECT_EQ(l.panel->legendaryChacaterName, "0");

  // The count is not capped, so the panel reads "4/3", but the unlock total stays at one more than
  // before: passing the maximum does not unlock again. No frame runs here, so the count, its saved
  // value and the panel's text must change with the reward itself.
  l.WatchVideo();
  EXPECT_EQ(l.entries[0]->currentVideosNum, 4);
  EXPECT_EQ(l.Saved("0 Videos Watched"), 4);
  EXPECT_EQ(l.progress->text, "4/3");
  EXPECT_EQ(l.catalogue->numOfUnloackedChars, unlocksBefore + 1);
  EXPECT_EQ(l.Saved("1 Videos Watched"), -1);  // only the offered character counts
}

TEST(LegendaryCharacter, APurchaseUnlocksAtOnceAndStopsTheEntrysVideoText) {
  LegendaryScene l;
  l.Load();
  l.PressEntry(1);
  l.WatchVideo();
  l.s.Frame();
  // One video of five leaves 5 - 1 = 4.
  ASSERT_EQ(l.entryTexts[1]->text, "4 Videos");

  l.iap->onPurchaseComplete.Invoke(l.iap->productId);
  EXPECT_TRUE(l.entries[1]->isPurchased);
  EXPECT_EQ(l.Saved("1"), 1);
  EXPECT_EQ(l.Saved("1 Videos Watched"), 1);  // the purchase leaves the count alone
  EXPECT_TRUE(l.use->activeSelf());
  EXPECT_EQ(l.useImage->sprite, "legendary-1");
  EXPECT_EQ(l.entries[1]->image->sprite, "legendary-1");

  // A further video still counts, but the entry's text no longer follows.
  l.WatchVideo();
  l.s.Frame();
  EXPECT_EQ(l.entries[1]->currentVideosNum, 2);
  EXPECT_EQ(l.entryTexts[1]->text, "4 Videos");
}

// ---- A restart and the entry's press actions ----------------------------------------------------

TEST(LegendaryCharacter, ARestartShowsTheUnlockedPictureAndPressingTheEntryOpensTheUsePanel) {
  MemoryPreferences store;
  {
    LegendaryScene first;
    first.Load();
    first.PressEntry(0);
    for (int i = 0; i < 3; ++i) first.WatchVideo();
    first.PressEntry(1);
    first.WatchVideo();
    store.values = first.s.preferences.values;
  }

  LegendaryScene l(&store);
  l.Load();
  LegendaryCharacterIcon& unlocked = *l.entries[0];
  EXPECT_EQ(unlocked.flag, 1);
  // This character was unlocked by videos, yet after a restart it counts as purchased, because the
  // saved flag is what the entry reads. Within the session of the unlock, isPurchased stays false.
  EXPECT_TRUE(unlocked.isPurchased);
  EXPECT_EQ(unlocked.image->sprite, "legendary-0");
  EXPECT_EQ(l.entryTexts[0]->text, "");  // owned: no video text at all
  EXPECT_EQ(l.entries[1]->image->sprite, "legendary-1-locked");
  EXPECT_EQ(l.entryTexts[1]->text, "4 Videos");  // the saved count

  l.PressEntry(0);
  EXPECT_FALSE(l.offer->activeSelf());
  EXPECT_TRUE(l.use->activeSelf());
  EXPECT_EQ(l.useImage->sprite, "legendary-0");

  // Pressing a locked entry must also close the use panel left open by the press before it.
  l.PressEntry(1);
  EXPECT_TRUE(l.offer->activeSelf());
  EXPECT_FALSE(l.use->activeSelf());
  EXPECT_EQ(l.progress->text, "1/5");
  EXPECT_EQ(l.iap->productId, "org.rotunda.legendary1");
}

// Switching the entry off and on must not pile up press actions: one opening action at a time.
TEST(LegendaryCharacter, AnEntryKeepsOneOpeningActionOfItsSavedStateAcrossSwitchOffAndOn) {
  LegendaryScene l;
  l.Load();
  Button& button = *l.entries[0]->button;
  // Another listener added to the entry's button in BuildEntries changes this number. The entry's
  // own opening action makes the third, and it is removed while the entry is switched off.
  const std::size_t bound = 2;  // the scene's SetID binding and the audio manager's click sound
  ASSERT_EQ(button.onClick.size(), bound + 1);
  for (int i = 0; i < 3; ++i) {
    l.entries[0]->gameObject()->SetActive(false);
    EXPECT_EQ(button.onClick.size(), bound);
    l.entries[0]->gameObject()->SetActive(true);
  }
  EXPECT_EQ(button.onClick.size(), bound + 1);

  // Unlocked while shown: the use action joins at once; the next switch-on leaves only it.
  l.PressEntry(0);
  l.iap->onPurchaseComplete.Invoke(l.iap->productId);
  // The offer's action is still bound next to the new use action, giving 2 + 2 = 4. Switching the
  // entry off drops both, and switching it on adds back the one that fits the saved flag, giving
  // 3.
  EXPECT_EQ(button.onClick.size(), bound + 2);
  // Closed by hand, so that the check after the next press proves that the press did not open it.
  l.offer->SetActive(false);
  l.entries[0]->gameObject()->SetActive(false);
  l.entries[0]->gameObject()->SetActive(true);
  EXPECT_EQ(button.onClick.size(), bound + 1);
  l.PressEntry(0);
  EXPECT_FALSE(l.offer->activeSelf());
  EXPECT_TRUE(l.use->activeSelf());
}

// ---- Selecting and playing ----------------------------------------------------------------------

TEST(LegendaryCharacter, SelectingAnotherCharacterWhileTheOfferShowsRepointsThePurchase) {
  LegendaryScene l;
  l.Load();
  l.PressEntry(0);
  // SetID is called directly, without a press, so the shown panel has to refresh its text, picture
  // and product by itself.
  l.panel->SetID(1);
  EXPECT_EQ(l.progress->text, "0/5");
  EXPECT_EQ(l.offerImage->sprite, "legendary-1-locked");
  EXPECT_EQ(l.iap->productId, "org.rotunda.legendary1");

  l.panel->SetID(2);  // past the icons: refused, and the offer stays
  EXPECT_EQ(l.panel->id, 1);
  EXPECT_TRUE(l.s.log.Contains("SetID(2) is outside its 2 icons"));
  // The purchase must land on 1, the last valid selection: neither the refused 2 nor the first
  // choice 0 may receive it.
  l.iap->onPurchaseComplete.Invoke(l.iap->productId);
  EXPECT_EQ(l.Saved("1"), 1);
  EXPECT_EQ(l.Saved("0"), -1);
}

TEST(LegendaryCharacter, TheUseButtonPlaysTheRosterCharacterOfTheEntry) {
  struct Case {
    const char* name;
    const char* charName;
    const char* playing;  // the character in play afterwards
    bool error;
  };
  const Case cases[] = {
      {"a character of the roster", "1", "1Legendary", false},
      {"a name the roster lacks keeps the one in play", "7", "0Common", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LegendaryScene l;
    // The name is changed before loading, so the entry loads and saves under it. "7" then asks the
    // roster for "7Legendary", which it lacks.
    l.entries[1]->charName = c.charName;
    l.Load();
    ASSERT_EQ(l.s.player().playerName, "0Common");
    l.PressEntry(1);
    l.iap->onPurchaseComplete.Invoke(l.iap->productId);
    LegendaryScene::Press(*l.useButton);
    EXPECT_EQ(l.s.player().playerName, c.playing);
    EXPECT_EQ(l.s.player().gameObject()->parent(), l.s.players);
    EXPECT_EQ(l.s.preferences.GetString("PlayerName"), c.playing);
    EXPECT_EQ(l.s.log.Contains("the roster has no character \"7Legendary\""), c.error);
  }
}

TEST(LegendaryCharacter, TheFortySecondUnlockSinceStartUpCallsUpTheSecretBossOnce) {
  LegendaryScene l;
  l.Load();
  // Starting from 40, the purchase of entry 0 makes 41 and that of entry 1 makes 42, where the
  // flag must turn on.
  l.catalogue->numOfUnloackedChars = 40;
  for (int i : {0, 1}) {
    l.PressEntry(i);
    l.iap->onPurchaseComplete.Invoke(l.iap->productId);
    EXPECT_EQ(l.bosses->isSecretBoss, i == 1) << "unlock " << 41 + i;
  }
  l.bosses->isSecretBoss = false;  // the secret boss was fought
  // Buying the same character again still raises the total, to 43. The flag stays off, so it is
  // set on reaching 42 and not for every total from 42 up.
  l.iap->onPurchaseComplete.Invoke(l.iap->productId);
  EXPECT_EQ(l.catalogue->numOfUnloackedChars, 43);
  EXPECT_FALSE(l.bosses->isSecretBoss);
}

TEST(LegendaryCharacterStatesPanel, ShowsTheSelectedCharactersPictureNameAndRosterSpeeds) {
  LegendaryScene l;
  // The roster's speeds are the base plus the character's number times the increment: for "1", 200
  // + 1 * 6 = 206 and 700 + 1 * 10 = 710, while "0" keeps the base of 200. The values are set
  // before loading.
  l.s.remote.Set("player_legendary_speed", 200);
  l.s.remote.Set("player_legendary_speed_increment", 6);
  l.s.remote.Set("player_legendary_shootingSpeed", 700);
  l.s.remote.Set("player_legendary_shootingSpeed_increment", 10);
  l.Load();
  l.PressEntry(1);
  l.details->SetActive(true);
  EXPECT_EQ(l.states->CharacterImage->sprite, "legendary-1");
  EXPECT_EQ(l.states->CharacterNameText->text, "Name: 1");
  EXPECT_EQ(l.states->CharacterSpeedText->text, "Rotation Speed: 206");
  EXPECT_EQ(l.states->CharacterShootingText->text, "Shooting Speed: 710");

  l.PressEntry(0);  // while it shows
  EXPECT_EQ(l.states->CharacterNameText->text, "Name: 0");
  EXPECT_EQ(l.states->CharacterSpeedText->text, "Rotation Speed: 200");
}

// ---- Reports -----------------------------------------------------------------------------------

// The tracker on the panel's object, noting the name it would send.
class NameTracker : public AnalyticsEventTracker {
 public:
  const LegendaryCharacterPanel* panel = nullptr;  // not owned
  std::vector<std::string>* order = nullptr;       // not owned
  // The name is read at the moment of the trigger, so "tracker:1" also proves that the panel
  // stored the character's name before it reported.
  void TriggerEvent() override { order->push_back("tracker:" + panel->legendaryChacaterName); }
};

TEST(LegendaryCharacter, AnUnlockIsReportedToTrackerOwnRecordAttributionAndAnalyticsInOrder) {
  LegendaryScene l;
  OrderedChannels channels;
  Services services = l.s.scene.services();
  services.webRequests = &channels.web;
  services.attribution = &channels.attribution;
  services.eventAnalytics = &channels.analytics;
  l.s.scene.SetServices(services);
  l.settings.values["analytics.url"] = "http://127.0.0.1/default/QuillonAnalytics";
  l.s.scene.CreateObject("Quillon Analytics")->AddComponent<QuillonAnalytics>();
  l.panel->attributionInitialization = l.s.scene.CreateObject("AttributionInitialization")
                                           ->AddComponent<AttributionInitialization>();
  auto* tracker = l.offer->AddComponent<NameTracker>();
  tracker->panel = l.panel;
  tracker->order = &channels.order;
  l.Load();
  channels.order.clear();  // the launch's own records

  l.PressEntry(1);
  l.iap->onPurchaseComplete.Invoke(l.iap->productId);

  // The whole list is compared, so an extra, missing or reordered report fails the test.
  EXPECT_EQ(channels.order, (std::vector<std::string>{"tracker:1", "own:CharacterUnlocked",
                                                      "attribution:Character_unlocked",
                                                      "analytics:Character Unlocked"}));
  EXPECT_EQ(channels.web.last["eventParams"][0]["Key"], "Legendary Name");
  EXPECT_EQ(channels.web.last["eventParams"][0]["Value"], "1");
  // An assertion that stops the test, because the next line indexes the first element.
  ASSERT_EQ(channels.attribution.last.size(), 1u);
  EXPECT_EQ(channels.attribution.last[0].value, "1");
}

}  // namespace
}  // namespace rotunda
