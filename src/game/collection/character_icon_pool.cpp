/*
 * Builds the catalogue's entries from scene templates and saved unlock flags, then takes a
 * character from locked to unlocked to in play. Entries still locked at creation also go into
 * their pool's list, which is where a later unlock searches. A press fills the details panel and,
 * on an unlocked entry, opens the use panel, whose button swaps the character held by MainMenu
 * through PlayerPool. An entry's pool position and index also select its speeds in PlayerPool's
 * tables, so both pool vectors need the same order.
 */
#include "game/collection/character_icon_pool.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "game/collection/character_icon.h"
#include "game/combat/boss_pool.h"
#include "game/combat/player_pool.h"
#include "game/run/main_menu.h"
#include "game/state/saved_state.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "runtime/ui.h"

namespace rotunda {

CharacterIconPool* CharacterIconPool::charsIconPool = nullptr;

namespace {

constexpr int kSecretBossUnlock = 42;  // the unlock since start-up that calls up the secret boss
constexpr int kCharacterPrice = 500;   // tokens for a random character
// Compared with Pool::name letter for letter; a scene pool spelled differently gets neither
// mission texts nor the mission view.
constexpr std::string_view kSecretPool = "Secret";
constexpr std::string_view kLegendaryPool = "Legendary";

// The "new" badge is the first child of an entry and of the menu's characters button.
void SetBadge(SceneObject* holder, bool value) {
  if (!holder) return;
  if (SceneObject* badge = holder->GetChild(0)) badge->SetActive(value);
}

// How many entries of `pool` its tables can describe; a shortfall is logged with its fix.
int MakeableCount(const CharacterIconPool::Pool& pool, std::size_t missionNames, Log& log) {
  // An entry needs one element of each table, so the shortest sets the limit: size 12 with 12
  // locked and 10 unlocked pictures makes 10 entries, and a Secret pool with 8 mission names makes
  // at most 8.
  std::size_t tables = std::min(pool.lockedSprites.size(), pool.unlockedSprites.size());
  if (pool.name == kSecretPool) tables = std::min(tables, missionNames);
  // A negative size counts as 0 here; cast directly it would become a huge unsigned number and log
  // a false shortfall. The negative size is then returned as it is, and the build loop runs zero
  // times.
  const std::size_t wanted = static_cast<std::size_t>(std::max(pool.size, 0));
  if (tables >= wanted) return pool.size;
  log.Error("CharacterIconPool: pool \"" + pool.name + "\" has size " + std::to_string(pool.size) +
            " but its lockedSprites and unlockedSprites" +
            (pool.name == kSecretPool ? " and the missionNames" : "") + " hold only " +
            std::to_string(tables) + " entries in common; give each at least " +
            std::to_string(pool.size) + " entries");
  return static_cast<int>(tables);
}

// A speed table's element as its decimal text; a short table is a scene fault, named with its fix.
std::string SpeedText(const std::vector<int>& table, const char* field, int index, Log& log) {
  if (index >= 0 && static_cast<std::size_t>(index) < table.size())
    return std::to_string(table[static_cast<std::size_t>(index)]);
  log.Error(std::string("CharacterIconPool: PlayerPool's ") + field + " has no element " +
            std::to_string(index) + "; order CharacterIconPool.pools like PlayerPool.pools");
  return "";
}

}  // namespace

void CharacterIconPool::Awake() {
  charsIconPool = this;
  FillPools();
}

void CharacterIconPool::FillPools() {
  poolDictionary.clear();
  Log& log = *services().log;
  Preferences& preferences = *services().preferences;
  for (std::size_t k = 0; k < pools.size(); ++k) {
    Pool& pool = pools[k];
    // Legendary entries are scene objects of their own.
    const int count =
        pool.name == kLegendaryPool ? 0 : MakeableCount(pool, missionNames.size(), log);
    for (int i = 0; i < count; ++i) {
      const auto index = static_cast<std::size_t>(i);
      SceneObject* copy = scene().Instantiate(pool.template_, pool.parent);
      if (!copy) break;  // the scene logged the missing template
      auto* icon = copy->GetComponent<CharacterIcon>();
      auto* image = copy->GetComponent<Image>();
      auto* button = copy->GetComponent<Button>();
      if (!icon || !image || !button) {
        log.Error("CharacterIconPool: template \"" + pool.template_ + "\" of pool \"" + pool.name +
                  "\" needs an Image, a Button and a CharacterIcon on its root");
        // Ends this pool only: entries already made stay, and the next pools are still built.
        break;
      }
      // The index is in range because MakeableCount also limits a Secret pool to the length of
      // missionNames.
      if (pool.name == kSecretPool) {
        if (auto* missions = copy->GetComponent<SecretCharacterMissions>())
          missions->missionName = missionNames[index];
      }
      // Switched off whatever the template's state; a pending notification below switches it on
      // again.
      SetBadge(copy, false);
      image->sprite = pool.lockedSprites[index];

      // The identity comes first because both saved keys read below are built from it.
      icon->charName = saved::CharacterIdentity(i, pool.name);
      icon->charNum = i;
      icon->sprite = pool.unlockedSprites[index];
      icon->flag = preferences.GetInt(saved::CharacterUnlockedKey(pool.name, icon->charName), 0);
      icon->poolNum = static_cast<int>(k);

      if (preferences.GetInt(saved::NotificationKey(icon->charName), 0) == 1) {
        SetBadge(copy, true);
        SetBadge(characterAndBossIcon, true);
      }
      // The press actions keep a reference into `pools`, scene data that never changes after
      // creation.
      button->onClick.AddListener([this, icon] { ShowDetails(icon); });
      // The use action is added second, after ShowDetails. An unlocked entry stays out of
      // pool.list, so SpawnCharacterFromPool gives null for it and does not count it.
      if (icon->flag != 0) {
        image->sprite = icon->sprite;
        button->onClick.AddListener(
            [this, &pool, icon] { ActivateUnlockCharacterPanel(pool, icon); });
      } else {
        pool.list.push_back(icon);
      }
    }
    // A copy, so it is taken once the list is complete; later changes to pool.list would not reach
    // it.
    poolDictionary[pool.name] = pool.list;
  }
}

CharacterIcon* CharacterIconPool::SpawnCharacterFromPool(std::string_view poolName,
                                                         std::string_view iconName) {
  // An unknown pool, an unknown entry and one already unlocked at build time all end in null with
  // nothing changed.
  for (Pool& pool : pools) {
    if (pool.name != poolName) continue;
    // Only entries locked at build time are here; one unlocked since then is matched again.
    for (CharacterIcon* icon : pool.list) {
      if (icon->charName != iconName) continue;
      icon->flag = 1;
      // Saved at once, so the next start builds this entry as unlocked.
      services().preferences->SetInt(saved::CharacterUnlockedKey(poolName, iconName), 1);
      if (auto* image = icon->GetComponent<Image>()) {
        image->sprite = icon->sprite;
        image->color = Color{};
      }
      // ShowDetails is already bound from the build, so the entry now has the same two actions as
      // one built unlocked.
      if (auto* button = icon->GetComponent<Button>()) {
        button->onClick.AddListener(
            [this, &pool, icon] { ActivateUnlockCharacterPanel(pool, icon); });
      }
      numOfUnloackedChars += 1;
      // Tested for equality, so the 42nd unlock sets the flag and the 43rd leaves it alone.
      // Legendary unlocks raise the same counter, so the 42nd may happen there instead.
      if (numOfUnloackedChars == kSecretBossUnlock && BossPool::bossPool)
        BossPool::bossPool->isSecretBoss = true;
      return icon;
    }
  }
  return nullptr;
}

// Fills the panel in one of two ways: a locked Secret entry shows its mission text, any other
// entry its name and speeds. The second way needs PlayerPool to be registered.
void CharacterIconPool::ShowDetails(CharacterIcon* icon) {
  // The badge itself stays until the next start or until the character is used.
  services().preferences->SetInt(saved::NotificationKey(icon->charName), 0);
  CharacterStatesPanel->SetActive(true);
  LegendaryCharacterStatesPanel->SetActive(false);

  // A negative poolNum becomes a huge unsigned value, so one comparison rejects both ends of the
  // range.
  const bool secret = static_cast<std::size_t>(icon->poolNum) < pools.size() &&
                      pools[static_cast<std::size_t>(icon->poolNum)].name == kSecretPool;
  if (secret && icon->flag == 0) {
    mission->SetActive(true);
    states->SetActive(false);
    charSprite->sprite = icon->sprite;
    auto* missions = icon->GetComponent<SecretCharacterMissions>();
    if (Text* line = mission->GetComponentInChildren<Text>(true); line && missions)
      line->text = missions->missionName;
    // The name and speed texts keep their old values, as the stat group is switched off.
    return;
  }

  mission->SetActive(false);
  states->SetActive(true);
  charName->text = "Name: " + icon->charName;
  Log& log = *services().log;
  const auto& roster = PlayerPool::playerPool->pools;
  // Entry 3 of pool 1 reads playersSpeeds[3] and shootingsSpeeds[3] of PlayerPool's pool 1. If
  // that pool is missing, the speed lines stay as they were while name and picture still change; a
  // short table leaves a label without a number.
  if (static_cast<std::size_t>(icon->poolNum) < roster.size()) {
    const PlayerPool::Pool& tables = roster[static_cast<std::size_t>(icon->poolNum)];
    charSpeed->text =
        "Rotation Speed: " + SpeedText(tables.playersSpeeds, "playersSpeeds", icon->charNum, log);
    charShootingSpeed->text = "Shooting Speed: " + SpeedText(tables.shootingsSpeeds,
                                                             "shootingsSpeeds", icon->charNum, log);
  } else {
    log.Error("CharacterIconPool: PlayerPool has no pool " + std::to_string(icon->poolNum) +
              " for \"" + icon->charName +
              "\"; order CharacterIconPool.pools like PlayerPool.pools");
  }
  charSprite->sprite = icon->sprite;
}

void CharacterIconPool::ActivateUnlockCharacterPanel(Pool& pool, CharacterIcon* icon) {
  UnlockCharcterPanel->SetActive(true);
  // The picture comes from the entry's Image, which already shows the unlocked picture when this
  // action is bound.
  if (SceneObject* picture = UnlockCharcterPanel->GetChild(0)) {
    auto* target = picture->GetComponentInChildren<Image>(true);
    auto* source = icon->GetComponent<Image>();
    if (target && source) target->sprite = source->sprite;
  }
  // Earlier openings keep their actions: one press uses every entry opened since start-up, in
  // opening order, and the latest one stays in play.
  if (SceneObject* use = UnlockCharcterPanel->GetChild(1)) {
    if (auto* button = use->GetComponentInChildren<Button>(true))
      button->onClick.AddListener([this, &pool, icon] { UseOneCharacter(pool, icon); });
  }
}

void CharacterIconPool::UseOneCharacter(Pool& pool, CharacterIcon* icon) {
  MainMenu& menu = *MainMenu::mainMenu;
  PlayerPool& roster = *PlayerPool::playerPool;
  // The playing character goes back first, because the next line overwrites menu.player, the
  // pointer needed to return it.
  roster.ReturnPlayerToPool(menu.player);
  menu.player = roster.SpawnPlayerFromPool(pool.name, icon->charName);

  SetBadge(icon->gameObject(), false);
  if (menu.icons.size() > 1) SetBadge(menu.icons[1], false);

  // The mark is cleared even without a BossPool, so one gift sets the flag at most once, however
  // often the character is used.
  if (icon->isGiftedCharacter) {
    if (BossPool::bossPool) BossPool::bossPool->isSecretBoss = true;
    icon->isGiftedCharacter = false;
  }
}

void CharacterBossPanel::OnEnable() {
  if (!unlockCharBtn || !MainMenu::mainMenu) return;
  // Worked out at switch-on only: 500 tokens make the button pressable, 499 do not, and a balance
  // that changes while the panel shows counts from the next switch-on.
  unlockCharBtn->interactable = MainMenu::mainMenu->tokens >= kCharacterPrice;
}

}  // namespace rotunda
