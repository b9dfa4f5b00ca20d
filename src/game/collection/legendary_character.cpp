/*
 * Takes a legendary character from locked, by watched videos or a purchase, to playable. Each
 * entry reads its saved flag at switch-on and binds its button to the offer panel or the use panel
 * accordingly. The offer and details panels each keep an id into their own icons, chosen through
 * SetID and checked again at use. Both ways of unlocking store the flag first and then meet in
 * UnlockLegendaryCharacter, which updates the entry, the unlock counter shared with the catalogue
 * and the analytics. Playing a character swaps it with the one MainMenu holds.
 */
#include "game/collection/legendary_character.h"

#include <cstddef>
#include <string>

#include "game/analytics/analytics_events.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/boss_pool.h"
#include "game/combat/player.h"
#include "game/combat/player_pool.h"
#include "game/run/main_menu.h"
#include "game/state/saved_state.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "runtime/analytics_tracker.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"

namespace rotunda {

namespace {

constexpr int kSecretBossUnlock = 42;  // the unlock since start-up that calls up the secret boss
constexpr std::string_view kLegendaryPool = "Legendary";
// The details panel finds the speed tables by this position, while RosterHas goes by the pool's
// name, so the scene has to keep the Legendary pool first.
constexpr std::size_t kLegendaryRosterPool = 0;  // PlayerPool::pools position of the Legendary pool

// The use panel: its first child shows the picture, its second child holds the button.
Image* UsePanelImage(const SceneObject* panel) {
  // A missing panel, child or Image gives null, and the callers test for it before writing the
  // picture.
  SceneObject* child = panel ? panel->GetChild(0) : nullptr;
  return child ? child->GetComponentInChildren<Image>(true) : nullptr;
}

Button* UsePanelButton(const SceneObject* panel) {
  SceneObject* child = panel ? panel->GetChild(1) : nullptr;
  return child ? child->GetComponentInChildren<Button>(true) : nullptr;
}

// Compares whole roster names such as "3Legendary" and changes nothing, so it can run before the
// playing character is given up.
bool RosterHas(const PlayerPool& roster, std::string_view playerName) {
  for (const PlayerPool::Pool& pool : roster.pools) {
    if (pool.name != kLegendaryPool) continue;
    for (const Player* player : pool.list)
      if (player->playerName == playerName) return true;
  }
  return false;
}

// An element of a speed table in decimal; a short table is a scene fault, named with its fix.
std::string SpeedText(const std::vector<int>& table, const char* field, int index, Log& log) {
  if (index >= 0 && static_cast<std::size_t>(index) < table.size())
    return std::to_string(table[static_cast<std::size_t>(index)]);
  log.Error(std::string("LegendaryCharacterStatesPanel: PlayerPool's Legendary ") + field +
            " has no element " + std::to_string(index) +
            "; put the Legendary pool first in PlayerPool.pools with one speed per icon");
  return "";
}

// A SetID value must name one of the icons; the scene binds each entry's button with its index.
bool ValidIndex(const char* component, int index, std::size_t count, Log& log) {
  // With 4 icons, 0 to 3 pass, while -1 and 4 are logged and refused.
  if (index >= 0 && static_cast<std::size_t>(index) < count) return true;
  // Handled apart because the range in the message below would read 0..-1.
  if (count == 0) {
    log.Error(std::string(component) +
              " has no icons; give it the legendary entries in pool order");
    return false;
  }
  log.Error(std::string(component) + ": SetID(" + std::to_string(index) + ") is outside its " +
            std::to_string(count) + " icons; bind the legendary entries' buttons to 0.." +
            std::to_string(static_cast<int>(count) - 1));
  return false;
}

}  // namespace

// ---- LegendaryCharacterIcon --------------------------------------------------------------------

void LegendaryCharacterIcon::Awake() {
  button = GetComponent<Button>();
  image = GetComponent<Image>();
  if (!button || !image)
    services().log->Error("LegendaryCharacterIcon \"" + charName + "\" on \"" +
                          gameObject()->name() + "\": its object needs an Image and a Button");
}

// The press action follows the saved state read here; one action of a kind at a time.
void LegendaryCharacterIcon::OnEnable() {
  flag = services().preferences->GetInt(saved::LegendaryUnlockedKey(charName), 0);
  isPurchased = flag != 0;
  // By now flag and isPurchased are set, so they are right even for an entry without a Button or
  // an Image.
  if (!button || !image) return;
  // Both lists are emptied: an unlock made while the entry shows leaves its use action bound at
  // switch-off, and without this the next switch-on would add a second one.
  RemoveActions(offerActions_);
  RemoveActions(useActions_);
  if (flag != 0) {
    image->sprite = unlockedSprite;
    useActions_.push_back(
        button->onClick.AddListener([this] { ActivateUnlockLegendaryCharacterPanel(); }));
  } else {
    image->sprite = lockedSprite;
    offerActions_.push_back(
        button->onClick.AddListener([this] { ActivateLegendaryCharacterPanel(); }));
  }
}

// Chosen by the flag of the switch-on: a use action added by an unlock since then stays.
void LegendaryCharacterIcon::OnDisable() { RemoveActions(flag != 0 ? useActions_ : offerActions_); }

void LegendaryCharacterIcon::Start() {
  // Later videos raise this field in CheckWatchedVideos, which saves the new value each time, so
  // field and store stay in step.
  currentVideosNum = services().preferences->GetInt(saved::LegendaryVideosWatchedKey(charName), 0);
}

void LegendaryCharacterIcon::Update() {
  if (isPurchased || !displayText) return;
  // With 10 videos needed and 3 watched this reads "7 Videos". An owned entry no longer writes the
  // text.
  displayText->text = std::to_string(maxVideosNum - currentVideosNum) + " Videos";
}

void LegendaryCharacterIcon::ActivateLegendaryCharacterPanel() {
  LegendaryCharacterPanel->SetActive(true);
  UnlockLegendaryCharacterPanel->SetActive(false);
}

void LegendaryCharacterIcon::ActivateUnlockLegendaryCharacterPanel() {
  // Each of the two press actions switches one panel on and the other off, so when both are bound
  // the one that runs last decides which panel shows.
  LegendaryCharacterPanel->SetActive(false);
  UnlockLegendaryCharacterPanel->SetActive(true);
  if (Image* picture = UsePanelImage(UnlockLegendaryCharacterPanel); picture && image)
    picture->sprite = image->sprite;
  // Earlier openings keep their actions: one press plays each opened entry in turn, and the
  // latest stays in play.
  if (Button* use = UsePanelButton(UnlockLegendaryCharacterPanel))
    use->onClick.AddListener([this] { UseLegendaryCharacter(); });
}

void LegendaryCharacterIcon::UseLegendaryCharacter() {
  PlayerPool& roster = *PlayerPool::playerPool;
  const std::string playerName = charName + std::string(kLegendaryPool);
  // Checked before anything moves: the lines below hand the playing character back, so a missing
  // name has to stop here to keep it in play.
  if (!RosterHas(roster, playerName)) {
    services().log->Error("LegendaryCharacterIcon: the roster has no character \"" + playerName +
                          "\"; give PlayerPool's Legendary pool a character for every entry");
    return;
  }
  MainMenu& menu = *MainMenu::mainMenu;
  roster.ReturnPlayerToPool(menu.player);
  menu.player = roster.SpawnPlayerFromPool(kLegendaryPool, playerName);
}

void LegendaryCharacterIcon::ShowUnlocked() {
  // The flag and the offer action stay as they are until the next switch-on. Until then a press
  // runs the offer action and then the newer use action, which closes the offer panel again and
  // leaves the use panel showing.
  if (image) image->sprite = unlockedSprite;
  if (button)
    useActions_.push_back(
        button->onClick.AddListener([this] { ActivateUnlockLegendaryCharacterPanel(); }));
}

void LegendaryCharacterIcon::RemoveActions(std::vector<Action::Id>& actions) {
  // Removal goes by id, so other actions on the same button, such as the scene's SetID binding,
  // are kept.
  if (button)
    for (Action::Id action : actions) button->onClick.RemoveListener(action);
  actions.clear();
}

// ---- LegendaryCharacterPanel -------------------------------------------------------------------

void LegendaryCharacterPanel::OnEnable() { SetProperties(); }

void LegendaryCharacterPanel::SetProperties() {
  // Progress, picture and product come from the same entry, which is also the one a completed
  // purchase unlocks. With a bad id the panel stays as it was.
  LegendaryCharacterIcon* icon = Offered();
  if (!icon) return;
  ShowVideoProgress(*icon);
  legendaryCharacterImage->sprite = icon->lockedSprite;
  iapButton->productId = icon->productId;
}

void LegendaryCharacterPanel::SetID(int index) {
  // A refused index leaves id alone, so the earlier offer remains selected.
  if (!ValidIndex("LegendaryCharacterPanel", index, icons.size(), *services().log)) return;
  id = index;
  // While the panel is hidden, storing id is enough, since OnEnable runs SetProperties.
  if (isActiveAndEnabled()) SetProperties();
}

void LegendaryCharacterPanel::CheckWatchedVideos() {
  LegendaryCharacterIcon* icon = Offered();
  if (!icon) return;
  Preferences& preferences = *services().preferences;
  icon->currentVideosNum += 1;
  // Saved before the target is tested, so progress survives a restart even when nothing unlocks.
  preferences.SetInt(saved::LegendaryVideosWatchedKey(icon->charName), icon->currentVideosNum);
  ShowVideoProgress(*icon);
  // Exactly at the target: further videos only count.
  if (icon->currentVideosNum != icon->maxVideosNum) return;
  // UnlockLegendaryCharacter writes no preference, so its callers store the flag first. With a
  // target of 10, the step from 9 to 10 arrives here and the step to 11 does not.
  preferences.SetInt(saved::LegendaryUnlockedKey(icon->charName), 1);
  UnlockLegendaryCharacter();
}

void LegendaryCharacterPanel::PurchaseLegendaryCharacter() {
  LegendaryCharacterIcon* icon = Offered();
  if (!icon) return;
  // Stops the entry's countdown text at once; its flag field follows only when the next switch-on
  // reads the store.
  icon->isPurchased = true;
  services().preferences->SetInt(saved::LegendaryUnlockedKey(icon->charName), 1);
  UnlockLegendaryCharacter();
}

void LegendaryCharacterPanel::UnlockLegendaryCharacter() {
  LegendaryCharacterIcon* icon = Offered();
  if (!icon) return;
  UnlockLegendaryCharacterPanel->SetActive(true);
  if (Image* picture = UsePanelImage(UnlockLegendaryCharacterPanel))
    picture->sprite = icon->unlockedSprite;
  if (Button* use = UsePanelButton(UnlockLegendaryCharacterPanel))
    use->onClick.AddListener([this] { UseLegendaryCharacter(); });

  // Without this the entry would keep its locked picture until it is next switched on.
  icon->ShowUnlocked();

  // The catalogue's count covers legendary unlocks too.
  if (CharacterIconPool* catalogue = CharacterIconPool::charsIconPool) {
    catalogue->numOfUnloackedChars += 1;
    // For example, 30 catalogue unlocks and 12 legendary ones reach 42 together. The equality test
    // lets just that unlock set the flag.
    if (catalogue->numOfUnloackedChars == kSecretBossUnlock && BossPool::bossPool)
      BossPool::bossPool->isSecretBoss = true;
  }
  // Counts this panel's unlocks alone, and does so even when there is no catalogue.
  ++unlocksMade;

  // Has to run before the reports below: it sets legendaryChacaterName, which they send, and they
  // would otherwise carry the name of the previous unlock.
  TriggerCustomEvent();
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::CharacterUnlocked;
  record.eventParams = {{"Legendary Name", legendaryChacaterName}};
  QuillonAnalytics::TriggerEvent(record);
  if (attributionInitialization)
    attributionInitialization->OnUnlockCharacter(legendaryChacaterName);
  AnalyticsEvents::AnalyticsCharacterUnlock(services(), legendaryChacaterName);
  services().log->Info("disabling");
}

// Reads id at the press: the use button plays the character offered then.
void LegendaryCharacterPanel::UseLegendaryCharacter() {
  if (LegendaryCharacterIcon* icon = Offered()) icon->UseLegendaryCharacter();
}

// The tracker reads the name when it fires, so the name is set first.
void LegendaryCharacterPanel::TriggerCustomEvent() {
  LegendaryCharacterIcon* icon = Offered();
  if (!icon) return;
  legendaryChacaterName = icon->charName;
  // The tracker is optional; the name is stored even without one because the other reports need
  // it.
  if (auto* tracker = GetComponent<AnalyticsEventTracker>()) tracker->TriggerEvent();
}

LegendaryCharacterIcon* LegendaryCharacterPanel::Offered() {
  // id is a public field that can be set without SetID, so it is checked at every use. On null the
  // callers return with nothing changed.
  if (!ValidIndex("LegendaryCharacterPanel", id, icons.size(), *services().log)) return nullptr;
  return icons[static_cast<std::size_t>(id)];
}

void LegendaryCharacterPanel::ShowVideoProgress(const LegendaryCharacterIcon& icon) {
  // Reads "3/10" after 3 of 10 videos. The first number can pass the second, as in "11/10",
  // because videos beyond the target still count.
  watchVideosTxt->text =
      std::to_string(icon.currentVideosNum) + "/" + std::to_string(icon.maxVideosNum);
}

// ---- LegendaryCharacterStatesPanel -------------------------------------------------------------

void LegendaryCharacterStatesPanel::OnEnable() { Show(); }

void LegendaryCharacterStatesPanel::SetID(int index) {
  if (!ValidIndex("LegendaryCharacterStatesPanel", index, icons.size(), *services().log)) return;
  id = index;
  // A hidden panel picks up the new id in OnEnable.
  if (isActiveAndEnabled()) Show();
}

void LegendaryCharacterStatesPanel::Show() {
  Log& log = *services().log;
  if (!ValidIndex("LegendaryCharacterStatesPanel", id, icons.size(), log)) return;
  const LegendaryCharacterIcon& icon = *icons[static_cast<std::size_t>(id)];
  // Picture and name need only the entry, so they are set before the roster is read and appear
  // even when it has no pools. The unlocked picture is used for a locked character too.
  CharacterImage->sprite = icon.unlockedSprite;
  CharacterNameText->text = "Name: " + icon.charName;
  const auto& roster = PlayerPool::playerPool->pools;
  // With the position at 0, this is true only for an empty roster.
  if (roster.size() <= kLegendaryRosterPool) {
    log.Error(
        "LegendaryCharacterStatesPanel: PlayerPool has no pools; put the Legendary pool "
        "first in PlayerPool.pools");
    return;
  }
  // One id serves both sides: 3 shows icons[3] with playersSpeeds[3] and shootingsSpeeds[3]. If a
  // table is too short, its line keeps the label without a number and the other line is still
  // filled.
  const PlayerPool::Pool& tables = roster[kLegendaryRosterPool];
  CharacterSpeedText->text =
      "Rotation Speed: " + SpeedText(tables.playersSpeeds, "playersSpeeds", id, log);
  CharacterShootingText->text =
      "Shooting Speed: " + SpeedText(tables.shootingsSpeeds, "shootingsSpeeds", id, log);
}

}  // namespace rotunda
