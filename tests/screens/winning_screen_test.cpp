// The winning screen in the run scene with the full catalogue: the list strings and their reading
// rule, loading and drawing from the locked lists, the card draw's tables, the deal, the reveal
// with its 3 s close, the 500-token purchase with its fall-backs, and the use button.
#include "game/screens/winning_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "game/ads/ads_initialization.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/character_icon.h"
#include "game/collection/character_icon_pool.h"
#include "run/run_scene.h"
#include "runtime/analytics_tracker.h"
#include "support/fake_ad_mediation.h"
#include "support/memory_settings.h"
#include "support/ordered_channels.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// Both ends are included, so Range(1, 15) holds 15 numbers and Range(0, 15) holds 16; a from above
// to gives an empty list.
std::vector<int> Range(int from, int to) {
  std::vector<int> numbers;
  for (int i = from; i <= to; ++i) numbers.push_back(i);
  return numbers;
}

// ---- The list strings (no scene) ---------------------------------------------------------------

TEST(WinningScreenLists, ReadByTheRuleAndWriteWithoutSeparators) {
  // Both directions are checked because reading can lose information. In "13101115" the 1 and the
  // 3 stand alone, and from the second 1 on the digits are taken in pairs: 10, 11, 15.
  struct Case {
    const char* name;
    const char* text;
    std::vector<int> list;
    bool readsBackAsWritten;  // WriteList(list) gives the text again
  };
  const Case cases[] = {
      {"the Common default", "123456789101112131415", Range(1, 15), true},
      {"the Rare and Epic default", "0123456789101112131415", Range(0, 15), true},
      {"the Secret default", "012345678910111213141516171819", Range(0, 19), true},
      {"a list still holding 1", "13101115", {1, 3, 10, 11, 15}, true},
      {"one number", "3", {3}, true},
      {"the empty string", "", {}, true},
      {"the default with 7 drawn",
       "12345689101112131415",
       {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15},
       true},
      // [2, 10] is written 210, which the rule reads as three one-digit numbers.
      {"a list without 1 above 9", "210", {2, 1, 0}, true},
      {"an odd digit after the pairs is dropped", "1210111", {1, 2, 10, 11}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WinningScreen::ReadList(c.text), c.list);
    // The comparison result is itself compared with the flag, so the dropped digit must also show
    // up as a difference: {1, 2, 10, 11} is written "121011", not "1210111".
    EXPECT_EQ(WinningScreen::WriteList(c.list) == c.text, c.readsBackAsWritten);
  }
  EXPECT_EQ(WinningScreen::WriteList({1, 2, 12}), "1212");
}

// ---- The scene ---------------------------------------------------------------------------------

// The catalogue's tracker: the card name it would send, once per firing.
class RecordingTracker : public AnalyticsEventTracker {
 public:
  // Must be set before the first firing, since TriggerEvent reads through it without a null check;
  // order, below, may stay null.
  const WinningScreen* screen = nullptr;  // not owned
  std::vector<std::string> fired;
  std::vector<std::string>* order = nullptr;  // where a firing is listed among other channels
  void TriggerEvent() override {
    // The name is read from the screen at the moment of firing, so a test that finds the right
    // name here also knows that cardName was set before the tracker was triggered.
    fired.push_back(screen->cardName);
    if (order) order->push_back("tracker");
  }
};

struct CataloguePool {
  const char* name;
  int size;
};
// The position in this array is the pool index used by GetRandomIndex: 1 Common, 2 Rare, 3 Epic, 4
// Secret. Legendary has no characters but must stay first, or the other indexes would all shift
// down by one.
constexpr std::array<CataloguePool, 5> kCataloguePools{
    {{"Legendary", 0}, {"Common", 16}, {"Rare", 16}, {"Epic", 16}, {"Secret", 20}}};

// The run scene (two roster characters per pool) with the whole catalogue made before the menu,
// and the winning screen on screens[1] with its cards and the purchase panel. Prepare the store,
// then Load(): the menu then creates the screen, which loads its lists and hides itself.
struct WinScene {
  // Must stay the first member: screenObject, screen and music below are initialized from it, and
  // members are initialized in the order they are declared.
  RunScene s;
  FakeAdMediation ads;
  CharacterIconPool* catalogue = nullptr;
  RecordingTracker* tracker = nullptr;
  SceneObject* screenObject = s.screens[1];
  // Added here, before the constructor body runs, because BuildCatalogue hands this pointer to the
  // tracker and BuildScreen fills its fields.
  WinningScreen* screen = screenObject->AddComponent<WinningScreen>();
  SceneObject* purchasePanel = nullptr;
  RecordingAudioSource* music = static_cast<RecordingAudioSource*>(s.audio->musicPlayer);

  WinScene() {
    // The pointer is static and outlives a scene, so it is cleared here and again in the
    // destructor; a test then never starts with a pool left by the test before it.
    CharacterIconPool::charsIconPool = nullptr;
    // Works on a copy with one entry replaced, so the run scene's other services stay as they
    // were; the change takes effect through SetServices.
    Services services = s.scene.services();
    services.adMediation = &ads;
    s.scene.SetServices(services);
    // The clips are told apart by name in the recorded calls: the deal is expected to play
    // "winning", the third entry.
    s.audio->music = {{"tutorials"}, {"gamePlay"}, {"winning"}, {"lost"}};
    BuildCatalogue();
    BuildScreen();
  }
  ~WinScene() { CharacterIconPool::charsIconPool = nullptr; }
  // Not copyable: the card buttons' listeners capture this, and a copy's buttons would still act
  // on the first object.
  WinScene(const WinScene&) = delete;
  WinScene& operator=(const WinScene&) = delete;

  void Load() { s.Load(); }
  // Load, and a run under way, as when a boss is beaten.
  void LoadAndPlay() {
    s.Load();
    s.menu->StartGamePlay();
    s.Frame();
  }
  // Opens the screen with these draws for cards 0, 1, 2 (0..100; see GetRandomCardNumber).
  void Open(std::array<int, 3> draws) {
    // Replaces whatever is left in the queue, and must come before SetActive, which deals at once
    // and takes one draw per card. A later draw finds the queue used up; the tests that turn a
    // card rely on that draw giving position 0, the first number of the list.
    s.random.ints.assign(draws.begin(), draws.end());
    screenObject->SetActive(true);
  }
  // A card's value dealt from its draw: 0..74 Common, 75..94 Rare, 95..99 Epic.
  static constexpr std::array<int, 3> kDrawOf{0, 80, 97};

  Image& CardImage(int i) const { return *screen->cards[i]->GetComponent<Image>(); }
  Button& CardButton(int i) const { return *screen->cards[i]->GetComponent<Button>(); }
  // A press on a card's button as the interface gives it: only while pressable.
  void Press(int i) const {
    if (CardButton(i).interactable) CardButton(i).onClick.Invoke();
  }
  // Returns null when no entry has this name, so callers that can't be sure of a match assert on
  // it first.
  CharacterIcon* Entry(std::string_view charName) const {
    for (auto* icon : s.scene.FindObjectsOfType<CharacterIcon>(true))
      if (icon->charName == charName) return icon;
    return nullptr;
  }
  // Relies on the badge being the first child of its holder; for a catalogue entry that is the
  // "New" object made by the template.
  bool BadgeOn(SceneObject* holder) const { return holder->GetChild(0)->activeSelf(); }
  // True when both are disabled. Expecting it to be false therefore proves that at least one runs;
  // a test that needs both running checks them separately.
  bool PlayFrozen() const { return !s.menu->player->enabled() && !s.menu->roomMan->enabled(); }

 private:
  // Placed below the roster's object, so that it is made before the menu unlocks 0Common.
  void BuildCatalogue() {
    Scene& scene = s.scene;
    SceneObject* object = scene.CreateObject("Catalogue", s.pool->gameObject());
    catalogue = object->AddComponent<CharacterIconPool>();
    tracker = object->AddComponent<RecordingTracker>();
    tracker->screen = screen;
    // Used for the entries of all the pools. "New" has to remain the first child, because BadgeOn
    // looks it up by position.
    scene.AddTemplate("EntryTemplate", [](Scene& sc, SceneObject& root) {
      root.AddComponent<Image>();
      root.AddComponent<Button>();
      root.AddComponent<CharacterIcon>();
      root.AddComponent<SecretCharacterMissions>();
      sc.CreateObject("New", &root);
    });
    SceneObject* grid = scene.CreateObject("Grid", object);
    // Pools are appended in array order, which gives them their index; Legendary is appended too,
    // as an empty pool that holds index 0.
    for (const CataloguePool& p : kCataloguePools) {
      CharacterIconPool::Pool pool;
      pool.name = p.name;
      pool.size = p.size;
      pool.template_ = "EntryTemplate";
      pool.parent = grid;
      for (int i = 0; i < p.size; ++i) {
        pool.lockedSprites.push_back("locked");
        // The sprite name carries the character's name: number 1 of Common gets "face-1Common" for
        // the character "1Common". A test can thus tell from a card's picture which character was
        // unlocked.
        pool.unlockedSprites.push_back("face-" + std::to_string(i) + p.name);
      }
      catalogue->pools.push_back(pool);
    }
    // 20 names, as many as the Secret pool has characters.
    catalogue->missionNames.assign(20, "a mission");
    // The same menu icon whose badge is expected to light up when a card unlocks a character.
    catalogue->characterAndBossIcon = s.menu->icons[1];
  }

  void BuildScreen() {
    Scene& scene = s.scene;
    for (int i = 0; i < 3; ++i) {
      SceneObject* card = scene.CreateObject("Card" + std::to_string(i), screenObject);
      card->AddComponent<Image>();
      auto* button = card->AddComponent<Button>();
      // The index is captured by value, so each button keeps its own card number after the loop
      // has moved on.
      button->onClick.AddListener([this, i] { screen->PickupOneCard(i); });
      screen->cards.push_back(card);
    }
    screen->cardCoverPhoto = "card-back";
    screen->resultText = scene.CreateObject("Result", screenObject)->AddComponent<Text>();
    screen->pickAnotherCardBtn = scene.CreateObject("PickAnother", screenObject);

    // The purchase widgets stand outside the winning screen's object, which switches itself off at
    // load: the purchase tests call PurchaseCharacter while that screen is hidden.
    SceneObject* shop = scene.CreateObject("Shop");
    screen->unlockCharBtn = scene.CreateObject("Buy", shop)->AddComponent<Button>();
    screen->shadedPanel = scene.CreateObject("Shade", shop);
    // This panel and the purchase panel start switched off, so finding them on later shows that
    // the purchase opened them.
    screen->shadedPanel->SetActive(false);
    purchasePanel = scene.CreateObject("Purchase", shop);
    purchasePanel->SetActive(false);
    screen->charImage = scene.CreateObject("Bought", purchasePanel)->AddComponent<Image>();
    screen->useButton = scene.CreateObject("Use", purchasePanel)->AddComponent<Button>();
  }
};

// ---- Loading and drawing from the lists --------------------------------------------------------

TEST(WinningScreen, LoadsTheStoredListsThenHidesItself) {
  struct Case {
    const char* name;
    // What is left out here matters: a key that is absent gives the default list, while a key
    // stored as "" gives an empty list and, for the first three, sets the empty flag.
    std::vector<std::pair<const char*, const char*>> stored;
    std::array<std::vector<int>, 4> lists;  // common, rare, epic, secret
    std::array<bool, 3> empty;              // isCommonEmpty, isRareEmpty, isEpicEmpty
  };
  const Case cases[] = {
      {"a fresh install", {}, {Range(1, 15), Range(0, 15), Range(0, 15), Range(0, 19)}, {}},
      {"an empty rare string",
       {{"rare", ""}},
       {Range(1, 15), {}, Range(0, 15), Range(0, 19)},
       {false, true, false}},
      {"every list drawn empty",
       {{"common", ""}, {"rare", ""}, {"epic", ""}, {"secret", ""}},
       {},
       {true, true, true}},
      {"lists partly drawn",
       {{"common", "13101115"}, {"secret", "3"}},
       {std::vector<int>{1, 3, 10, 11, 15}, Range(0, 15), Range(0, 15), {3}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WinScene w;
    // Written before Load, because the screen reads its lists from the store while it is loading.
    for (const auto& [key, value] : c.stored) w.s.preferences.SetString(key, value);
    w.Load();
    const WinningScreen& screen = *w.screen;
    EXPECT_EQ(screen.common, c.lists[0]);
    EXPECT_EQ(screen.rare, c.lists[1]);
    EXPECT_EQ(screen.epic, c.lists[2]);
    EXPECT_EQ(screen.secret, c.lists[3]);
    EXPECT_EQ((std::array<bool, 3>{screen.isCommonEmpty, screen.isRareEmpty, screen.isEpicEmpty}),
              c.empty);
    EXPECT_FALSE(w.screenObject->activeSelf());
  }
}

TEST(WinningScreen, WritesATraceLinePerListInKeyOrder) {
  WinScene w;
  w.s.preferences.SetString("rare", "");
  w.Load();
  std::vector<std::string> traces;
  // The log also takes other messages; the filter keeps the list traces, and comparing the whole
  // vector then fixes both their order and their number.
  for (const std::string& line : w.s.log.lines)
    if (line.find(" String: ") != std::string::npos) traces.push_back(line);
  EXPECT_EQ(traces,
            (std::vector<std::string>{"Common String: 123456789101112131415",
                                      "Rare String: ", "Epic String: 0123456789101112131415",
                                      "Secret String: 012345678910111213141516171819"}));
}

TEST(WinningScreen, GetRandomIndexRemovesTheDrawnNumberAndRewritesItsKey) {
  struct Case {
    const char* name;
    // The draw picks a position, not a number. Common starts at 1, so its position 6 holds 7; the
    // other lists start at 0, so there position and number agree until something has been drawn.
    int poolIndex;
    int position;  // the draw within the list
    int number;
    const char* key;
    const char* written;
  };
  const Case cases[] = {
      {"7 from the default Common list", 1, 6, 7, "common", "12345689101112131415"},
      {"the last Rare", 2, 15, 15, "rare", "01234567891011121314"},
      {"the first Epic", 3, 0, 0, "epic", "123456789101112131415"},
      {"Secret 10", 4, 10, 10, "secret", "0123456789111213141516171819"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WinScene w;
    w.Load();
    // One draw is enough for one call. Each case has its own scene, so the lists are complete
    // again every time.
    w.s.random.ints = {c.position};
    EXPECT_EQ(w.screen->GetRandomIndex(c.poolIndex), c.number);
    EXPECT_EQ(w.s.preferences.GetString(c.key), c.written);
  }
}

TEST(WinningScreen, GetRandomIndexOfAnEmptyOrUnknownListChangesNothing) {
  WinScene w;
  w.s.preferences.SetString("epic", "");
  w.Load();
  // A copy of the whole store, so that a write to any key, not just to the list concerned, would
  // show as a difference at the end.
  const auto before = w.s.preferences.values;
  const std::vector<int> common = w.screen->common;
  // Two different answers: 9999 for a known list with nothing left, 0 for an index without a list.
  // As 0 is also a real character number, the return value alone doesn't tell an unknown index
  // from a draw of number 0.
  EXPECT_EQ(w.screen->GetRandomIndex(3), 9999);
  for (int poolIndex : {0, 5, -1}) {
    SCOPED_TRACE(poolIndex);
    EXPECT_EQ(w.screen->GetRandomIndex(poolIndex), 0);
  }
  EXPECT_EQ(w.s.preferences.values, before);
  EXPECT_EQ(w.screen->common, common);
}

TEST(WinningScreen, CardDrawTablesGiveTheirChancesOverAll101Draws) {
  struct Case {
    // The bounds between the rarities. With 75, 95, 100 the draws 0..74 give 75 Commons, 75..94
    // give 20 Rares and 95..99 give 5 Epics; draw 100 is a further Common, hence 76. The counts of
    // each row add up to 101.
    std::array<int, 3> call;    // x, y, z
    std::array<int, 3> counts;  // of values 0, 1, 2
  };
  const Case cases[] = {
      {{75, 95, 100}, {76, 20, 5}},
      {{0, 75, 100}, {1, 75, 25}},
      {{0, 0, 100}, {1, 0, 100}},
  };
  WinScene w;
  w.Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.call[0] << ", " << c.call[1] << ", " << c.call[2]);
    std::array<int, 3> counts{};
    // 100 is included: the draw has 101 possible results, not 100.
    for (int draw = 0; draw <= 100; ++draw) {
      w.s.random.ints = {draw};
      // at() throws for a value outside 0..2, so a stray result fails the test instead of writing
      // past the array.
      ++counts.at(w.screen->GetRandomCardNumber(c.call[0], c.call[1], c.call[2]));
    }
    EXPECT_EQ(counts, c.counts);
  }
  w.s.random.ints = {100};
  EXPECT_EQ(w.screen->GetRandomCardNumber(75, 95, 100), 0) << "entry 100 stays Common";
}

// ---- The deal and the reveal -------------------------------------------------------------------

TEST(WinningScreen, OpeningDealsThreeFaceDownCardsAndFreezesTheRun) {
  WinScene w;
  w.LoadAndPlay();
  // The text, the button and the flag are first put into the state an earlier round could leave,
  // so the checks below prove that the deal resets them.
  w.screen->resultText->text = "old";
  w.screen->pickAnotherCardBtn->SetActive(true);
  w.screen->pickedAnotherCard = true;
  w.Open({0, 80, 97});

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w.CardImage(i).sprite, "card-back");
    EXPECT_TRUE(w.CardButton(i).interactable);
    // The draws 0, 80 and 97 stand for values 0, 1 and 2, so here a card's value equals its index.
    EXPECT_EQ(w.screen->cardsDictionary.at(w.screen->cards[i]), i);
  }
  EXPECT_EQ(w.screen->cardsDictionary.size(), 3u);
  EXPECT_EQ(w.screen->resultText->text, "");
  EXPECT_FALSE(w.screen->pickAnotherCardBtn->activeSelf());
  EXPECT_FALSE(w.screen->pickedAnotherCard);
  // 5 while the screen is up; closing it puts the distance back to 100, as the closing tests
  // check.
  EXPECT_EQ(w.s.canvas->planeDistance, 5.0f);
  EXPECT_TRUE(w.PlayFrozen());
  // Stops the test here if nothing was played, because back() on an empty list is undefined.
  ASSERT_FALSE(w.music->calls.empty());
  EXPECT_TRUE(w.music->calls.back().starts_with("OneShot:winning@"));
}

TEST(WinningScreen, TurningACardUnlocksACharacterOfItsRarity) {
  struct Case {
    int value;
    // Common's default list starts at 1, since the menu unlocks 0Common itself; Rare and Epic
    // start at 0.
    const char* unlocked;  // the first number of the default list
    const char* message;
    const char* key;
    const char* written;
  };
  const Case cases[] = {
      {0, "1Common", "Amazing!\nCommon Character Unlocked.", "common", "23456789101112131415"},
      {1, "0Rare", "Amazing!\nRare Character Unlocked.", "rare", "123456789101112131415"},
      {2, "0Epic", "Amazing!\nEpic Character Unlocked.", "epic", "123456789101112131415"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unlocked);
    WinScene w;
    w.LoadAndPlay();
    // The rarity under test goes to the middle card and that card is pressed, so a mix-up of card
    // indexes would unlock a Common character instead.
    w.Open({0, WinScene::kDrawOf[c.value], 0});
    w.Press(1);

    CharacterIcon* entry = w.Entry(c.unlocked);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->flag, 1);
    // Set for a character won from a card; a bought one is expected to have it false.
    EXPECT_TRUE(entry->isGiftedCharacter);
    EXPECT_EQ(w.CardImage(1).sprite, std::string("face-") + c.unlocked);
    EXPECT_EQ(w.CardImage(0).sprite, "card-back");
    EXPECT_EQ(w.screen->resultText->text, c.message);
    EXPECT_EQ(w.s.preferences.GetString(c.key), c.written);
    EXPECT_TRUE(w.BadgeOn(entry->gameObject()));
    EXPECT_TRUE(w.BadgeOn(w.s.menu->icons[1]));
    EXPECT_EQ(w.s.preferences.GetInt(std::string(c.unlocked) + "Notification"), 1);
    EXPECT_EQ(w.screen->cardName, c.unlocked);
    EXPECT_EQ(w.tracker->fired, std::vector<std::string>{c.unlocked});
  }
}

// The win: attribution, event analytics, then the own record; an unlock: the tracker first.
TEST(WinningScreen, TheWinAndAnUnlockAreReportedToEveryChannelInOrder) {
  WinScene w;
  OrderedChannels channels;
  MemorySettings settings;
  w.screen->attributionInitialization = channels.Install(w.s.scene, settings);
  w.tracker->order = &channels.order;
  w.LoadAndPlay();
  w.s.roomMan->NumberOfPassedBosses = 2;
  // Drops whatever loading and starting the run reported, so the comparison sees the win alone;
  // the second clear separates the win from the unlock in the same way.
  channels.order.clear();

  w.Open({0, 0, 0});
  EXPECT_EQ(channels.order,
            (std::vector<std::string>{"attribution:Killed_Boss_2", "analytics:game_win_event",
                                      "own:LevelCompleted"}));
  channels.order.clear();
  w.Press(0);
  // Also static, so it must not be carried over into the next test.
  QuillonAnalytics::instance = nullptr;
  EXPECT_EQ(channels.order,
            (std::vector<std::string>{"tracker", "attribution:Character_unlocked",
                                      "analytics:Character Unlocked", "own:CharacterUnlocked"}));
}

// Offered at every deal of a launch whose number is a multiple of rateGameAfter; 0 never.
TEST(WinningScreen, TheRateUsDialogIsOfferedByTheLaunchNumber) {
  struct Case {
    // shown counts two offers, one for Open and one for the re-deal. Launch 4 with 2 divides
    // evenly and gives 2; launch 3 with 2 leaves a remainder and gives 0.
    int launch, rateGameAfter, shown;
  };
  for (const Case& c : {Case{1, 1, 2}, Case{3, 2, 0}, Case{4, 2, 2}, Case{4, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.launch) + " / " + std::to_string(c.rateGameAfter));
    WinScene w;
    w.screen->rateGameAfter = c.rateGameAfter;
    w.LoadAndPlay();
    // Set after loading, so nothing done during start-up can change the launch number the deals
    // will see.
    AdsInitialization::numOfGameOpen = c.launch;
    w.Open({0, 0, 0});
    w.screen->PickAnotherCard();  // a re-deal offers again
    EXPECT_EQ(w.s.rateUs.shown, c.shown);
  }
}

TEST(WinningScreen, ATurnedCardMakesAllThreeUnpressableUntilTheNextDeal) {
  WinScene w;
  w.LoadAndPlay();
  w.Open({0, 0, 0});
  w.Press(0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.CardButton(i).interactable) << "card " << i;

  // Press does nothing on a button that isn't interactable, so this relies on the first reveal
  // having switched off the other cards' buttons as well. The list confirms it: just number 1 is
  // gone.
  w.Press(2);
  EXPECT_EQ(w.CardImage(2).sprite, "card-back");
  EXPECT_EQ(w.screen->common, Range(2, 15)) << "only one character was drawn";

  // The re-deal happens while the screen stays open and takes three fresh draws, one per card.
  w.s.random.ints = {0, 0, 0};
  w.screen->PickAnotherCard();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(w.CardButton(i).interactable);
    EXPECT_EQ(w.CardImage(i).sprite, "card-back");
  }
  EXPECT_EQ(w.screen->resultText->text, "");
}

TEST(WinningScreen, ThePickAnotherCardButtonShowsOnlyWithAVideoReady) {
  for (bool available : {false, true}) {
    SCOPED_TRACE(available);
    WinScene w;
    w.LoadAndPlay();
    // Set after loading but before the card is turned: the deal hides the button, and the reveal
    // decides whether to show it.
    w.ads.rewardedVideoAvailable = available;
    w.Open({0, 0, 0});
    w.Press(0);
    EXPECT_EQ(w.screen->pickAnotherCardBtn->activeSelf(), available);
  }
}

TEST(WinningScreen, ARarityWithNothingLeftKeepsTheCoverAndPaysNothing) {
  struct Case {
    int value;
    const char* key;
    const char* message;
  };
  const Case cases[] = {
      {0, "common", "Nothing left to unlock:\nevery Common character is yours."},
      {1, "rare", "Nothing left to unlock:\nevery Rare character is yours."},
      {2, "epic", "Nothing left to unlock:\nevery Epic character is yours."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    WinScene w;
    w.s.preferences.SetString(c.key, "");
    // A balance to compare with: it must still be 700 after the reveal, as an empty rarity gives
    // no tokens in return.
    w.s.preferences.SetInt("CurrentTokens", 700);
    w.LoadAndPlay();
    w.ads.rewardedVideoAvailable = true;
    w.Open({WinScene::kDrawOf[c.value], 0, 0});
    w.Press(0);

    EXPECT_EQ(w.CardImage(0).sprite, "card-back");
    EXPECT_EQ(w.screen->resultText->text, c.message);
    EXPECT_EQ(w.s.menu->tokens, 700);
    EXPECT_TRUE(w.tracker->fired.empty());
    EXPECT_TRUE(w.screen->pickAnotherCardBtn->activeSelf());
    w.s.Frame(3.0f);
    EXPECT_FALSE(w.screenObject->activeSelf()) << "the run goes on as after any reveal";
  }
}

TEST(WinningScreen, TheRevealClosesAfterThreeSecondsUnlessAnotherCardWasAsked) {
  for (bool pickedAnotherCard : {false, true}) {
    SCOPED_TRACE(pickedAnotherCard);
    WinScene w;
    w.LoadAndPlay();
    w.Open({0, 0, 0});
    w.Press(2);
    // Set after the card was turned, when the 3 s are already running; the flag still has to keep
    // the screen open at the end of them.
    if (pickedAnotherCard) w.screen->SetPickedAnotherCard(true);

    // 29 frames of 0.1 s reach 2.9 s, just short of the close; the single frame after the checks
    // completes the 3 s.
    for (int i = 0; i < 29; ++i) w.s.Frame(0.1f);
    EXPECT_TRUE(w.screenObject->activeSelf()) << "at 2.9 s";
    EXPECT_TRUE(w.PlayFrozen());
    w.s.Frame(0.1f);

    EXPECT_EQ(w.screenObject->activeSelf(), pickedAnotherCard) << "at 3 s";
    EXPECT_EQ(w.s.canvas->planeDistance, pickedAnotherCard ? 5.0f : 100.0f);
    // Player and rooms are checked one by one, because both must be running again after the close.
    EXPECT_EQ(w.s.menu->player->enabled(), !pickedAnotherCard);
    EXPECT_EQ(w.s.menu->roomMan->enabled(), !pickedAnotherCard);
  }
}

TEST(WinningScreen, ContinuePlayingLeavesTheRunToTheSecretScreenWhenItIsUp) {
  for (bool secretScreenUp : {false, true}) {
    SCOPED_TRACE(secretScreenUp);
    WinScene w;
    w.LoadAndPlay();
    w.Open({0, 0, 0});
    // Switched on before ContinuePlaying, which looks at it when called. The winning screen closes
    // and the plane distance returns to 100 either way; just the restart of player and rooms is
    // held back.
    w.s.screens[2]->SetActive(secretScreenUp);
    w.screen->ContinuePlaying();

    EXPECT_FALSE(w.screenObject->activeSelf());
    EXPECT_EQ(w.s.canvas->planeDistance, 100.0f);
    EXPECT_EQ(w.PlayFrozen(), secretScreenUp);
  }
}

// ---- Unlocks the catalogue refuses -------------------------------------------------------------

TEST(WinningScreen, ANumberWhoseCharacterIsAlreadyUnlockedStaysDrawnAndUnlocksNothing) {
  WinScene w;
  // Won by its mission before this start, so the catalogue was built with it unlocked.
  w.s.preferences.SetInt("Secret character0Secret", 1);
  w.Load();
  const auto keysBefore = w.s.preferences.values.size();
  w.s.random.ints = {0};

  EXPECT_EQ(w.screen->UnlockSecretCharacter(false), nullptr);
  // The number is taken out of the list even though the unlock was refused, so later draws can't
  // land on it again.
  EXPECT_EQ(w.screen->secret, Range(1, 19));
  EXPECT_EQ(w.s.preferences.GetString("secret"), "12345678910111213141516171819");
  EXPECT_FALSE(w.s.preferences.HasKey("0SecretNotification"));
  // The one new key is "secret": loading the default list had not stored it, and the draw writes
  // it for the first time.
  EXPECT_EQ(w.s.preferences.values.size(), keysBefore + 1) << "only the list was written";
  EXPECT_EQ(w.screen->cardName, "");
  EXPECT_TRUE(w.s.log.Contains("Got Secret: 0"));
}

// ---- Buying a random character -----------------------------------------------------------------

TEST(WinningScreen, PurchaseNeedsFiveHundredTokens) {
  struct Case {
    int tokens;
    bool bought;
    int left;
    // Decided by the balance after the purchase: from 1000 tokens 500 remain, enough for another,
    // while from 500 nothing remains.
    bool buttonPressable;
  };
  const Case cases[] = {
      {499, false, 499, false},
      {500, true, 0, false},
      {1000, true, 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    WinScene w;
    w.s.preferences.SetInt("CurrentTokens", c.tokens);
    w.Load();
    // The panel starts in the opposite of the expected state, so both outcomes need a real change:
    // a purchase must open it and a refusal must close it.
    w.purchasePanel->SetActive(!c.bought);  // a refusal switches it off
    w.screen->PurchaseCharacter(w.purchasePanel);

    EXPECT_EQ(w.s.menu->tokens, c.left);
    EXPECT_EQ(w.s.preferences.GetInt("CurrentTokens"), c.left);
    EXPECT_EQ(w.s.reward->text, std::to_string(c.left));
    EXPECT_EQ(w.screen->unlockCharBtn->interactable, c.buttonPressable);
    EXPECT_EQ(w.purchasePanel->activeSelf(), c.bought);
    EXPECT_EQ(w.screen->shadedPanel->activeSelf(), c.bought);
    EXPECT_EQ(w.screen->charImage->sprite, c.bought ? "face-1Common" : "");
    // With no draws queued, the rarity comes out as Common and the position as the first, so
    // 1Common leaves the list and 14 numbers remain.
    EXPECT_EQ(w.screen->common.size(), c.bought ? 14u : 15u);
    EXPECT_EQ(w.s.log.Contains("SHADED PANEL IS OPEN"), c.bought);
    if (c.bought) {
      EXPECT_FALSE(w.Entry("1Common")->isGiftedCharacter);
    }
  }
}

TEST(WinningScreen, APurchaseFindingCommonEmptyRedrawsForRareThenMarksCommonEmpty) {
  WinScene w;
  w.s.preferences.SetInt("CurrentTokens", 500);
  w.Load();
  w.screen->common.clear();  // drawn empty since start-up; the flag is not set yet
  // Draw 0 gives Common, which is empty; the redraw's 0 gives Rare; Rare position 3 is 3Rare.
  w.s.random.ints = {0, 0, 3};
  w.screen->PurchaseCharacter(w.purchasePanel);

  EXPECT_TRUE(w.screen->isCommonEmpty);
  EXPECT_FALSE(w.screen->isRareEmpty);
  EXPECT_EQ(w.screen->charImage->sprite, "face-3Rare");
  EXPECT_EQ(w.Entry("3Rare")->flag, 1);
  EXPECT_EQ(w.s.preferences.GetString("rare"), "012456789101112131415");
}

TEST(WinningScreen, APurchaseWithEveryListEmptyKeepsTheTokensSpentAndTheNextIsRefused) {
  WinScene w;
  w.s.preferences.SetInt("CurrentTokens", 1200);
  w.Load();
  w.screen->common.clear();
  w.screen->rare.clear();
  w.screen->epic.clear();
  // Common, then the redraw's Rare, then the last redraw's Epic: each list is empty.
  w.s.random.ints = {0, 50, 50};
  w.screen->PurchaseCharacter(w.purchasePanel);

  // 1200 less the price of 500: the tokens are taken even though no character was found. No
  // picture is set and the use button gets no listener.
  EXPECT_EQ(w.s.menu->tokens, 700);
  EXPECT_TRUE(w.screen->isCommonEmpty);
  EXPECT_TRUE(w.screen->isRareEmpty);
  EXPECT_TRUE(w.screen->isEpicEmpty);
  EXPECT_EQ(w.screen->charImage->sprite, "");
  EXPECT_EQ(w.screen->useButton->onClick.size(), 0u);

  // Both are switched on by hand, so that the refusal has something to switch off.
  w.screen->shadedPanel->SetActive(true);
  w.screen->unlockCharBtn->interactable = true;
  // 700 tokens would be enough, but by now all three lists are marked empty, so the purchase is
  // refused before anything is charged.
  w.screen->PurchaseCharacter(w.purchasePanel);
  EXPECT_EQ(w.s.menu->tokens, 700);
  EXPECT_TRUE(w.s.log.Contains("EPIC IS EMPTY"));
  EXPECT_FALSE(w.screen->shadedPanel->activeSelf());
  EXPECT_FALSE(w.screen->unlockCharBtn->interactable);
}

TEST(WinningScreen, PurchasesLeanToTheRarestListThatIsNotMarkedEmpty) {
  struct Case {
    const char* name;
    bool commonEmpty, rareEmpty;
    int draw;
    const char* bought;
  };
  // Draw 0 is Common under (75, 95, 100) and Rare under (0, 75, 100); under (0, 0, 100) it is
  // Common again, so those cases draw 50 for Epic.
  const Case cases[] = {
      {"every list", false, false, 0, "face-1Common"},
      {"Common marked empty", true, false, 0, "face-0Rare"},
      {"Common and Rare marked empty", true, true, 50, "face-0Epic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WinScene w;
    w.s.preferences.SetInt("CurrentTokens", 500);
    w.Load();
    // Just the flags are set and the lists stay full, which shows that the choice of bounds
    // follows the flags and not the lists' contents.
    w.screen->isCommonEmpty = c.commonEmpty;
    w.screen->isRareEmpty = c.rareEmpty;
    w.s.random.ints = {c.draw};
    w.screen->PurchaseCharacter(w.purchasePanel);
    EXPECT_EQ(w.screen->charImage->sprite, c.bought);
  }
}

TEST(WinningScreen, TheUseButtonRunsEveryPurchaseInOrderAndTheLatestStaysInPlay) {
  WinScene w;
  w.s.preferences.SetInt("CurrentTokens", 1000);
  w.Load();
  // Two draws per purchase: first the rarity, then the position in its list.
  w.s.random.ints = {0, 0};  // Common: 1Common
  w.screen->PurchaseCharacter(w.purchasePanel);
  w.s.random.ints = {80, 0};  // Rare: 0Rare
  w.screen->PurchaseCharacter(w.purchasePanel);
  // Each purchase adds its own listener and leaves the earlier one in place. Invoke therefore puts
  // 1Common into play first and 0Rare after it, and the last one stays.
  ASSERT_EQ(w.screen->useButton->onClick.size(), 2u);

  // Kept because the menu's pointer is replaced by the switch; the former player's object still
  // exists afterwards, but switched off.
  Player* before = w.s.menu->player;
  w.screen->useButton->onClick.Invoke();

  ASSERT_NE(w.s.menu->player, nullptr);
  EXPECT_EQ(w.s.menu->player->playerName, "0Rare");
  EXPECT_FALSE(before->gameObject()->activeSelf());
  EXPECT_EQ(w.s.preferences.GetString("PlayerName"), "0Rare");
  EXPECT_EQ(w.s.preferences.GetString("PoolName"), "Rare");
}

}  // namespace
}  // namespace rotunda
