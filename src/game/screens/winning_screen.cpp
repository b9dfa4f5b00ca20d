#include "game/screens/winning_screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "game/ads/ads_initialization.h"
#include "game/analytics/analytics_events.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/character_icon.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/player.h"
#include "game/combat/player_pool.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/run/run_events.h"
#include "game/shell/audio_manager.h"
#include "game/state/saved_state.h"
#include "platform/ad_mediation.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/random.h"
#include "platform/rate_us.h"
#include "runtime/analytics_tracker.h"
#include "runtime/ui.h"

namespace rotunda {

namespace {

constexpr int kEmptyList = 9999;        // GetRandomIndex: the chosen list holds no number
constexpr int kCharacterPrice = 500;    // tokens for a random character
constexpr float kRevealSeconds = 3.0f;  // game time a revealed card stays before the run goes on
// The canvas covers the room while the screen shows, and sits behind it again in play.
constexpr float kCoveringPlaneDistance = 5.0f;
constexpr float kPlayPlaneDistance = 100.0f;
constexpr std::size_t kSecretScreen = 2;  // MainMenu::screens index of the secret-character screen
constexpr std::size_t kCharactersIcon = 1;  // MainMenu::icons index of the characters button

// Card values: 0 Common, 1 Rare, 2 Epic; a draw picks one of 101 table entries.
constexpr int kCardTableEntries = 101;
constexpr int kCommonCard = 0;
constexpr int kRareCard = 1;
constexpr int kEpicCard = 2;

// One drawable rarity: the store key of its list and the texts of its unlock.
struct Rarity {
  int poolIndex;          // GetRandomIndex's argument
  const char* poolName;   // catalogue and roster pool
  const char* loadTrace;  // trace line prefix when the list is loaded
  const char* gotTrace;   // trace line prefix of an unlock
  saved::TextKey key;
  const char* nameParameter;  // the own unlock record's parameter
};

constexpr std::array<Rarity, 4> kRarities{{
    {1, "Common", "Common String: ", "Got common: ", saved::kCommonCards, "Common Name"},
    {2, "Rare", "Rare String: ", "Got Rare: ", saved::kRareCards, "Rare Name"},
    {3, "Epic", "Epic String: ", "Got Epic: ", saved::kEpicCards, "Epic Name"},
    {4, "Secret", "Secret String: ", "Got Secret: ", saved::kSecretCards, "Secret Name"},
}};

const Rarity* RarityOf(int poolIndex) {
  for (const Rarity& rarity : kRarities)
    if (rarity.poolIndex == poolIndex) return &rarity;
  return nullptr;
}

std::vector<int>* ListOf(WinningScreen& screen, int poolIndex) {
  switch (poolIndex) {
    case 1:
      return &screen.common;
    case 2:
      return &screen.rare;
    case 3:
      return &screen.epic;
    case 4:
      return &screen.secret;
    default:
      return nullptr;
  }
}

Image& CardImage(const SceneObject& card) { return *card.GetComponent<Image>(); }
Button& CardButton(const SceneObject& card) { return *card.GetComponent<Button>(); }

// The "new" badge is the first child of a catalogue entry and of the menu's characters button.
void ShowBadge(SceneObject* holder) {
  if (SceneObject* badge = holder ? holder->GetChild(0) : nullptr) badge->SetActive(true);
}

}  // namespace

// ---- The list strings ------------------------------------------------------------------------

std::string WinningScreen::WriteList(const std::vector<int>& list) {
  std::string text;
  for (int number : list) text += std::to_string(number);
  return text;
}

// One-digit numbers while the next digit is new to the list, then pairs of digits. Only ascending
// lists of numbers up to 19 that still hold 1 (or hold nothing above 9) read back as written;
// any other string, [2, 10] written "210" among them, reads by the same rule without repair.
std::vector<int> WinningScreen::ReadList(std::string_view text) {
  std::vector<int> list;
  std::size_t position = 0;
  while (position < text.size()) {
    const int digit = text[position] - '0';
    if (std::find(list.begin(), list.end(), digit) != list.end()) break;
    list.push_back(digit);
    ++position;
  }
  while (position + 1 < text.size()) {
    list.push_back((text[position] - '0') * 10 + (text[position + 1] - '0'));
    position += 2;
  }
  return list;
}

// ---- Loading and dealing ---------------------------------------------------------------------

void WinningScreen::Awake() {
  const Preferences& preferences = *services().preferences;
  for (const Rarity& rarity : kRarities) {
    const std::string text = saved::Read(preferences, rarity.key);
    services().log->Info(rarity.loadTrace + text);
    const std::vector<int> numbers = ReadList(text);
    std::vector<int>& list = *ListOf(*this, rarity.poolIndex);
    list.insert(list.end(), numbers.begin(), numbers.end());
  }
  if (common.empty()) isCommonEmpty = true;
  if (rare.empty()) isRareEmpty = true;
  if (epic.empty()) isEpicEmpty = true;
  // The run controller switches the screen on once at start-up only to load the lists.
  gameObject()->SetActive(false);
}

void WinningScreen::OnEnable() {
  InitializeWinningScreen();
  ReportWin();
}

void WinningScreen::ReportWin() {
  const MainMenu& menu = *MainMenu::mainMenu;
  const std::string room = std::to_string(menu.roomMan->levelNum + 1);
  const std::string bosses = std::to_string(menu.roomMan->NumberOfPassedBosses);
  const std::string tokens = std::to_string(menu.tokens);
  if (attributionInitialization) attributionInitialization->OnKillBoss(room, bosses, tokens);
  AnalyticsEvents::AnalyticsGameWin(services(), room, bosses, tokens);
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::LevelCompleted;
  record.eventParams = {{"Room Number", room}, {"Bosses Killed", bosses}};
  QuillonAnalytics::TriggerEvent(record);
}

void WinningScreen::ReportUnlock(const char* nameParameter) {
  if (attributionInitialization) attributionInitialization->OnUnlockCharacter(cardName);
  AnalyticsEvents::AnalyticsCharacterUnlock(services(), cardName);
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::CharacterUnlocked;
  record.eventParams = {{nameParameter, cardName}};
  QuillonAnalytics::TriggerEvent(record);
}

void WinningScreen::InitializeWinningScreen() {
  cardsDictionary = {};
  resultText->text.clear();
  pickAnotherCardBtn->SetActive(false);
  ActivateCards();
  SetCardType();

  pickedAnotherCard = false;
  MainMenu& menu = *MainMenu::mainMenu;
  menu.canvas->planeDistance = kCoveringPlaneDistance;
  // The run is frozen while the screen shows.
  menu.player->SetEnabled(false);
  menu.roomMan->SetEnabled(false);
  AudioManager::audioManager->OnPlayerWin(AudioManager::audioManager->music.winning);
  // rateGameAfter 0 never offers (a remainder by zero has no meaning).
  if (rateGameAfter != 0 && AdsInitialization::numOfGameOpen % rateGameAfter == 0) {
    services().log->Info("SHOW RATEUS WINDOWS");
    if (services().rateUs) services().rateUs->ShowWindow();
  }
}

void WinningScreen::PickAnotherCard() { InitializeWinningScreen(); }

void WinningScreen::ActivateCards() {
  for (SceneObject* card : cards) {
    CardImage(*card).sprite = cardCoverPhoto;
    CardButton(*card).interactable = true;
  }
}

void WinningScreen::SetCardType() {
  for (SceneObject* card : cards) cardsDictionary[card] = GetRandomCardNumber(75, 95, 100);
}

// Entries [x, y) are Rare and [y, z) Epic, the rest Common; entry 100 stays Common for z <= 100.
int WinningScreen::GetRandomCardNumber(int x, int y, int z) {
  std::array<int, kCardTableEntries> table{};
  const auto fill = [&table](int from, int to, int value) {
    for (int i = std::max(from, 0); i < std::min(to, kCardTableEntries); ++i) table[i] = value;
  };
  fill(x, y, kRareCard);
  fill(y, z, kEpicCard);
  return table[services().random->Range(0, kCardTableEntries)];
}

// ---- Turning a card --------------------------------------------------------------------------

// Only one card can be turned per deal.
void WinningScreen::PickupOneCard(int cardIndex) {
  StartCoroutine(UnlockCharacter(cards[cardIndex]));
  for (SceneObject* card : cards) CardButton(*card).interactable = false;
}

void WinningScreen::SetPickedAnotherCard(bool value) { pickedAnotherCard = value; }

Routine WinningScreen::UnlockCharacter(SceneObject* card) {
  const auto dealt = cardsDictionary.find(card);
  if (dealt == cardsDictionary.end()) co_return;  // not a card of this deal: nothing to turn
  TellRunEvent(*this, RunEventKind::CardTurned, RoomInPlay());

  CharacterIcon* entry = nullptr;
  const char* rarityName = "Common";
  switch (dealt->second) {
    case kRareCard:
      entry = UnlockRareCharacter(true);
      rarityName = "Rare";
      break;
    case kEpicCard:
      entry = UnlockEpicCharacter(true);
      rarityName = "Epic";
      break;
    default:
      entry = UnlockCommonCharacter(true);
      break;
  }
  if (entry) {
    CardImage(*card).sprite = entry->sprite;
    resultText->text = std::string("Amazing!\n") + rarityName + " Character Unlocked.";
  } else {
    // Our own rule for a rarity with nothing left to unlock: the card keeps its cover, the text
    // says why, nothing is paid, and the reveal goes on as any other.
    resultText->text =
        std::string("Nothing left to unlock:\nevery ") + rarityName + " character is yours.";
  }
  pickAnotherCardBtn->SetActive(services().adMediation->IsRewardedVideoAvailable());

  co_await WaitForSeconds{kRevealSeconds};
  // Asking for another card keeps the screen up for the rewarded video, whose reward re-deals.
  if (!pickedAnotherCard) ContinuePlaying();
}

void WinningScreen::ContinuePlaying() {
  gameObject()->SetActive(false);
  MainMenu& menu = *MainMenu::mainMenu;
  menu.canvas->planeDistance = kPlayPlaneDistance;
  // The secret-character screen resumes the run itself.
  const bool secretScreenUp = kSecretScreen < menu.screens.size() && menu.screens[kSecretScreen] &&
                              menu.screens[kSecretScreen]->activeSelf();
  if (secretScreenUp) return;
  menu.player->SetEnabled(true);
  menu.roomMan->SetEnabled(true);
}

// ---- Drawing from the lists ------------------------------------------------------------------

int WinningScreen::GetRandomIndex(int poolIndex) {
  const Rarity* rarity = RarityOf(poolIndex);
  std::vector<int>* list = ListOf(*this, poolIndex);
  if (!rarity || !list) return 0;
  services().log->Info(std::string("GetRandomIndex: ") + rarity->poolName + " list " +
                       WriteList(*list));
  if (list->empty()) return kEmptyList;
  const int position = services().random->Range(0, static_cast<int>(list->size()));
  const int number = (*list)[position];
  list->erase(std::find(list->begin(), list->end(), number));
  services().preferences->SetString(rarity->key.name, WriteList(*list));
  return number;
}

CharacterIcon* WinningScreen::UnlockCommonCharacter(bool isGiftedChar) {
  return UnlockFromList(1, isGiftedChar);
}

CharacterIcon* WinningScreen::UnlockRareCharacter(bool isGiftedChar) {
  return UnlockFromList(2, isGiftedChar);
}

CharacterIcon* WinningScreen::UnlockEpicCharacter(bool isGiftedChar) {
  return UnlockFromList(3, isGiftedChar);
}

CharacterIcon* WinningScreen::UnlockSecretCharacter(bool isGiftedChar) {
  return UnlockFromList(4, isGiftedChar);
}

CharacterIcon* WinningScreen::UnlockFromList(int poolIndex, bool isGiftedChar) {
  const Rarity& rarity = *RarityOf(poolIndex);
  const int number = GetRandomIndex(poolIndex);
  if (number == kEmptyList) return nullptr;
  services().log->Info(rarity.gotTrace + std::to_string(number));
  CharacterIcon* entry = CharacterIconPool::charsIconPool->SpawnCharacterFromPool(
      rarity.poolName, saved::CharacterIdentity(number, rarity.poolName));
  // Our own rule: a number whose character the catalogue already counts as unlocked (a Secret one
  // won by its mission) unlocks nothing; it stays drawn, as that character is already owned.
  if (!entry) return nullptr;
  entry->isGiftedCharacter = isGiftedChar;

  // The badges survive restarts through the entry's notification key.
  ShowBadge(entry->gameObject());
  const std::vector<SceneObject*>& icons = MainMenu::mainMenu->icons;
  if (kCharactersIcon < icons.size()) ShowBadge(icons[kCharactersIcon]);
  services().preferences->SetInt(saved::NotificationKey(entry->charName), 1);

  TriggerCustomEvent(entry);
  ReportUnlock(rarity.nameParameter);
  return entry;
}

// The catalogue's tracker reads cardName when it fires, so cardName is set first.
void WinningScreen::TriggerCustomEvent(CharacterIcon* icon) {
  cardName = icon->charName;
  CharacterIconPool* catalogue = CharacterIconPool::charsIconPool;
  if (auto* tracker = catalogue->GetComponent<AnalyticsEventTracker>()) tracker->TriggerEvent();
}

// ---- Buying a random character ---------------------------------------------------------------

void WinningScreen::PurchaseCharacter(SceneObject* panel) {
  Log& log = *services().log;
  MainMenu& menu = *MainMenu::mainMenu;
  if (isEpicEmpty) {
    log.Info("EPIC IS EMPTY");
    shadedPanel->SetActive(false);
    unlockCharBtn->interactable = false;
    return;
  }
  if (menu.tokens < kCharacterPrice) {
    panel->SetActive(false);
    shadedPanel->SetActive(false);
    unlockCharBtn->interactable = false;
    return;
  }
  panel->SetActive(true);
  shadedPanel->SetActive(true);
  log.Info("SHADED PANEL IS OPEN");
  TellTokensSpent(*this, menu.roomNum, -menu.AddTokens(-kCharacterPrice));
  menu.reward->text = std::to_string(menu.tokens);
  services().preferences->SetInt(saved::kCurrentTokens.name, menu.tokens);
  if (menu.tokens < kCharacterPrice) unlockCharBtn->interactable = false;

  // The draw leans to the rarest list that still has characters.
  if (!isCommonEmpty) {
    UnlockCharacterRandomly(75, 95, 100);
  } else if (!isRareEmpty) {
    UnlockCharacterRandomly(0, 75, 100);
  } else {
    UnlockCharacterRandomly(0, 0, 100);
  }
}

// An empty list falls back to the next rarer one and is then marked empty; with every list empty
// the tokens stay spent and the three flags end up set, so the next purchase is refused.
void WinningScreen::UnlockCharacterRandomly(int x, int y, int z) {
  const int value = GetRandomCardNumber(x, y, z);
  services().log->Info(std::to_string(value));
  CharacterIcon* entry = nullptr;
  const char* poolName = nullptr;
  switch (value) {
    case kCommonCard:
      entry = UnlockCommonCharacter(false);
      if (!entry) {
        UnlockCharacterRandomly(0, 75, 100);
        isCommonEmpty = true;
        return;
      }
      poolName = "Common";
      break;
    case kRareCard:
      entry = UnlockRareCharacter(false);
      if (!entry) {
        UnlockCharacterRandomly(0, 0, 100);
        isRareEmpty = true;
        return;
      }
      poolName = "Rare";
      break;
    default:
      entry = UnlockEpicCharacter(false);
      if (!entry) {
        isEpicEmpty = true;
        return;
      }
      poolName = "Epic";
      break;
  }
  charImage->sprite = entry->sprite;
  // Earlier purchases keep their actions: one press runs them in purchase order, so the player
  // ends as the latest purchase.
  useButton->onClick.AddListener([this, pool = std::string(poolName), name = entry->charName] {
    UsePurchasedCharacter(pool, name);
  });
}

void WinningScreen::UsePurchasedCharacter(std::string_view poolName, std::string_view iconName) {
  MainMenu& menu = *MainMenu::mainMenu;
  PlayerPool& roster = *PlayerPool::playerPool;
  roster.ReturnPlayerToPool(menu.player);
  menu.player = roster.SpawnPlayerFromPool(poolName, iconName);
}

}  // namespace rotunda
