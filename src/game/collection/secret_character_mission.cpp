#include "game/collection/secret_character_mission.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "game/collection/character_icon.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/player.h"
#include "game/combat/player_pool.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/state/saved_state.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/random.h"
#include "runtime/ui.h"

namespace rotunda {

namespace {

constexpr std::string_view kSecretPool = "Secret";
constexpr float kCoveringPlaneDistance = 5.0f;  // the canvas covers the room while the screen shows
constexpr std::size_t kWinningScreen = 1;       // MainMenu::screens index
constexpr std::size_t kCharactersIcon = 1;      // MainMenu::icons index of the characters button

constexpr const char* kUnlockedMessage = "WOW!\nA new secret character is yours!";
constexpr const char* kAlreadyOwnedMessage =
    "You already own this secret character.\nNothing new this time.";
constexpr const char* kNoneLeftMessage = "Every secret character is already yours!";

// The "new" badge is the first child of a catalogue entry and of the menu's characters button.
void ShowBadge(SceneObject* holder) {
  if (SceneObject* badge = holder ? holder->GetChild(0) : nullptr) badge->SetActive(true);
}

// The Secret entries that were locked when the catalogue was built; the pool sits at position 4.
const std::vector<CharacterIcon*>* LockedAtBuild(const CharacterIconPool& catalogue) {
  for (const CharacterIconPool::Pool& pool : catalogue.pools)
    if (pool.name == kSecretPool) return &pool.list;
  return nullptr;
}

bool RosterHolds(const PlayerPool& roster, std::string_view poolName, std::string_view name) {
  for (const PlayerPool::Pool& pool : roster.pools) {
    if (pool.name != poolName) continue;
    for (const Player* player : pool.list)
      if (player->playerName == name) return true;
  }
  return false;
}

}  // namespace

void SecretCharacterMission::OnEnable() {
  MainMenu* menu = MainMenu::mainMenu;
  if (!menu) {
    services().log->Error("SecretCharacterMission on \"" + gameObject()->name() +
                          "\": switched on before the main menu was created; keep the screen off "
                          "in the scene, the main menu opens it");
    return;
  }
  if (menu->canvas) menu->canvas->planeDistance = kCoveringPlaneDistance;
  UnlockSecretCharacter();
  // The run is frozen until the screen's continue control calls ActivatePlayer.
  if (menu->player) menu->player->SetEnabled(false);
  if (menu->roomMan) menu->roomMan->SetEnabled(false);
}

CharacterIcon* SecretCharacterMission::UnlockSecretCharacter() {
  Log& log = *services().log;
  CharacterIconPool* catalogue = CharacterIconPool::charsIconPool;
  if (!catalogue) {
    log.Error(
        "SecretCharacterMission: no CharacterIconPool was created; the catalogue must be in "
        "the scene before a secret character can be unlocked");
    hasCharacter_ = false;
    return nullptr;
  }
  const std::vector<CharacterIcon*>* locked = LockedAtBuild(*catalogue);
  const int n = GetRandomNumber();
  const std::string name = saved::CharacterIdentity(n, kSecretPool);
  CharacterIcon* entry = catalogue->SpawnCharacterFromPool(kSecretPool, name);

  // Our own rule for a refused draw: say so, hide the last picture and change nothing else.
  if (!entry) {
    const bool noneLeft = !locked || locked->empty();
    log.Info(noneLeft ? "SecretCharacterMission: no Secret character was locked at start-up; "
                        "nothing to unlock"
                      : "SecretCharacterMission: " + name +
                            " was unlocked before start-up; nothing unlocked");
    if (secretChacaterImage) secretChacaterImage->SetEnabled(false);
    if (messageText) messageText->text = noneLeft ? kNoneLeftMessage : kAlreadyOwnedMessage;
    hasCharacter_ = false;
    return nullptr;
  }

  if (secretChacaterImage) {
    secretChacaterImage->sprite = entry->sprite;
    secretChacaterImage->SetEnabled(true);
  }
  if (messageText) messageText->text = kUnlockedMessage;
  // The badges survive restarts through the entry's notification key.
  ShowBadge(entry->gameObject());
  if (MainMenu* menu = MainMenu::mainMenu; menu && kCharactersIcon < menu->icons.size())
    ShowBadge(menu->icons[kCharactersIcon]);
  services().preferences->SetInt(saved::NotificationKey(entry->charName), 1);
  index = n;
  hasCharacter_ = true;
  return entry;
}

int SecretCharacterMission::GetRandomNumber() {
  const CharacterIconPool* catalogue = CharacterIconPool::charsIconPool;
  const std::vector<CharacterIcon*>* locked = catalogue ? LockedAtBuild(*catalogue) : nullptr;
  if (!locked) {
    services().log->Error(
        "SecretCharacterMission: the catalogue has no pool named \"Secret\"; put it at position "
        "4 of CharacterIconPool.pools");
    return 0;
  }
  // Only the numbers below the count are drawn, whichever entries that count holds.
  const int count = static_cast<int>(locked->size());
  return count == 0 ? 0 : services().random->Range(0, count);
}

void SecretCharacterMission::UseSecretCharacter() {
  Log& log = *services().log;
  if (!hasCharacter_) {
    log.Info("SecretCharacterMission: the last opening unlocked no character; the player stays");
    return;
  }
  MainMenu* menu = MainMenu::mainMenu;
  PlayerPool* roster = PlayerPool::playerPool;
  const std::string name = saved::CharacterIdentity(index, kSecretPool);
  if (!menu || !roster || !RosterHolds(*roster, kSecretPool, name)) {
    log.Error("SecretCharacterMission: the roster has no character \"" + name +
              "\" in pool \"Secret\"; give PlayerPool's Secret pool as many characters as the "
              "catalogue's");
    return;
  }
  roster->ReturnPlayerToPool(menu->player);
  menu->player = roster->SpawnPlayerFromPool(kSecretPool, name);
}

void SecretCharacterMission::ActivatePlayer() {
  MainMenu* menu = MainMenu::mainMenu;
  if (!menu) return;
  // Our own rule, the winning screen's in reverse: while it is up it keeps the run frozen and
  // resumes it when it closes.
  const std::vector<SceneObject*>& screens = menu->screens;
  if (kWinningScreen < screens.size() && screens[kWinningScreen] &&
      screens[kWinningScreen]->activeSelf())
    return;
  if (menu->player) menu->player->SetEnabled(true);
  if (menu->roomMan) menu->roomMan->SetEnabled(true);
}

}  // namespace rotunda
