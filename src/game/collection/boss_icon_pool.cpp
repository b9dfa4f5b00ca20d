/*
 * Builds the trophy collection from pools of templates, unlocks single trophies and shows their
 * details. FillPools makes the entries at start-up and picks each picture from the saved unlock
 * flag; SpawnBossIconFromPool later sets that flag and swaps the picture. An entry finds the
 * shared details panel in its Start and fills it when its button is pressed, reading the flag
 * again. The parts are tied together by the boss's name, which forms the preference key, and by
 * the id, which gives the place in the picture tables.
 */
#include "game/collection/boss_icon_pool.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "game/state/saved_state.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "runtime/ui.h"

namespace rotunda {

// Awake points this at the component before filling the pools.
BossIconPool* BossIconPool::bossIconPool = nullptr;

namespace {

constexpr int kIdsPerPool = 12;  // boss id = 12 x pool position + index in the pool
constexpr std::string_view kPanelTag = "BossStatesPanel";
// The entry templates in pool order; a copy is named "<template>(Clone)".
constexpr std::array<std::string_view, 4> kTemplateNames{"CommonBossIcon", "RareBossIcon",
                                                         "EpicBossIcon", "SecretBossIcon"};

// A picture of an entry's table; a short table is a template fault, named with its fix.
std::string SpriteAt(const std::vector<std::string>& sprites, int index, const char* field,
                     const BossIcon& icon, Log& log) {
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // one. IndexFromName can give a negative result when a template stands in another pool than its
  // name implies.
  if (index >= 0 && static_cast<std::size_t>(index) < sprites.size())
    return sprites[static_cast<std::size_t>(index)];
  log.Error("BossIcon \"" + icon.bossName + "\": its template's " + field + " has no element " +
            std::to_string(index) + "; give every trophy template 12 pictures in each table");
  return "";
}

// How many entries of pool k its names can describe, at most 12; a shortfall is logged.
int MakeableCount(const BossIconPool::Pool& pool, std::size_t k, Log& log) {
  const std::string where = "BossIconPool: pool " + std::to_string(k) + " (\"" + pool.template_ +
                            "\") has size " + std::to_string(pool.size);
  // A negative size counts as an empty pool. The two limits below apply in turn and each logs its
  // own message: size 15 with 10 names is cut to 12 and then to 10.
  int count = std::max(pool.size, 0);
  if (count > kIdsPerPool) {
    log.Error(where + "; a pool holds at most 12 bosses, since a boss id is 12 x pool + index");
    count = kIdsPerPool;
  }
  if (static_cast<std::size_t>(count) > pool.bossesNames.size()) {
    log.Error(where + " but its bossesNames hold only " + std::to_string(pool.bossesNames.size()) +
              " names; give it one name per boss");
    count = static_cast<int>(pool.bossesNames.size());
  }
  return count;
}

}  // namespace

// ---- The collection ----------------------------------------------------------------------------

void BossIconPool::Awake() {
  bossIconPool = this;
  FillPools();
}

void BossIconPool::FillPools() {
  poolDictionary.clear();
  Log& log = *services().log;
  const Preferences& preferences = *services().preferences;
  int base = 0;
  for (std::size_t k = 0; k < pools.size(); ++k) {
    Pool& pool = pools[k];
    const int count = MakeableCount(pool, k, log);
    for (int i = 0; i < count; ++i) {
      SceneObject* copy = scene().Instantiate(pool.template_, pool.parent);
      // Leaves only this pool's loop: entries already made stay in its list, and the following
      // pools are still filled.
      if (!copy) break;  // the scene logged the missing template
      auto* icon = copy->GetComponent<BossIcon>();
      auto* image = copy->GetComponent<Image>();
      if (!icon || !image) {
        log.Error("BossIconPool: template \"" + pool.template_ + "\" of pool " + std::to_string(k) +
                  " needs an Image, a Button and a BossIcon on its root");
        break;
      }
      // The name must be set before the lines below, which use it for the preference key and in
      // SpriteAt's error message.
      icon->bossName = pool.bossesNames[static_cast<std::size_t>(i)];
      const bool unlocked = preferences.GetInt(saved::BossTrophyKey(icon->bossName), 0) != 0;
      image->sprite = unlocked ? SpriteAt(icon->unlockedSprites, i, "unlockedSprites", *icon, log)
                               : SpriteAt(icon->lockedSprites, i, "lockedSprites", *icon, log);
      pool.list.push_back(icon);
      // The id is unique across pools: entry 3 of pool 2 gets 24 + 3 = 27.
      icon->id = base + i;
    }
    poolDictionary[static_cast<int>(k)] = pool.list;
    // A short pool leaves its ids unused, so the next pool's ids still start at 12 x position.
    base += kIdsPerPool;
  }
}

// Here id is the position within the pool, not the number stored in the entry's id field: the boss
// numbered 27 is reached with pool 2 and id 3. A bad position is logged and gives null, with no
// flag written.
BossIcon* BossIconPool::SpawnBossIconFromPool(int poolNumber, int id) {
  Log& log = *services().log;
  if (poolNumber < 0 || static_cast<std::size_t>(poolNumber) >= pools.size()) {
    log.Error("BossIconPool: no trophy pool " + std::to_string(poolNumber) + " of " +
              std::to_string(pools.size()) +
              "; give BossIconPool the same four pools as BossPool (common, rare, epic, secret)");
    return nullptr;
  }
  const std::vector<BossIcon*>& list = pools[static_cast<std::size_t>(poolNumber)].list;
  // Checked against the entries really made, which can be fewer than the pool's configured size.
  if (id < 0 || static_cast<std::size_t>(id) >= list.size()) {
    log.Error("BossIconPool: pool " + std::to_string(poolNumber) + " has no trophy " +
              std::to_string(id) + " (it holds " + std::to_string(list.size()) +
              "); give each trophy pool as many bosses and names as the BossPool pool");
    return nullptr;
  }
  BossIcon* entry = list[static_cast<std::size_t>(id)];
  entry->SetEnabled(true);
  if (auto* image = entry->GetComponent<Image>())
    image->sprite = SpriteAt(entry->unlockedSprites, id, "unlockedSprites", *entry, log);
  // This flag makes the unlock visible elsewhere: DisplayBossStatesPanel reads it at a press and
  // FillPools when it builds the entries. It is written even if the entry has no Image.
  services().preferences->SetInt(saved::BossTrophyKey(entry->bossName), 1);
  return entry;
}

// ---- One trophy --------------------------------------------------------------------------------

void BossIcon::Start() {
  Log& log = *services().log;
  bossStatesPanel = scene().FindWithTag(kPanelTag);
  if (!bossStatesPanel) {
    log.Error("BossIcon \"" + bossName + "\": no switched-on object tagged \"BossStatesPanel\" " +
              "at its first frame; keep the details panel on until the trophies have started");
  } else {
    // The panel's layout is fixed by position: the first child holds the picture and the second
    // the name, so reordering them in the scene breaks the lookup.
    SceneObject* picture = bossStatesPanel->GetChild(0);
    SceneObject* name = bossStatesPanel->GetChild(1);
    bossStateImage = picture ? picture->GetComponentInChildren<Image>(true) : nullptr;
    bossStateText = name ? name->GetComponentInChildren<Text>(true) : nullptr;
    if (!bossStateImage || !bossStateText)
      log.Error(
          "BossIcon: the panel tagged \"BossStatesPanel\" needs an Image on its first child "
          "and a Text on its second");
  }
  // The listener is added even when the panel was not found; a press then reaches the check in
  // DisplayBossStatesPanel and logs an error.
  if (auto* button = GetComponent<Button>()) {
    button->onClick.AddListener([this] { DisplayBossStatesPanel(); });
  } else {
    log.Error("BossIcon \"" + bossName + "\": its object has no Button to open the details");
  }
}

void BossIcon::DisplayBossStatesPanel() {
  Log& log = *services().log;
  // All three pointers come from Start and may be null if the panel was missing or incomplete, so
  // they are tested together before anything is switched on.
  if (!bossStatesPanel || !bossStateImage || !bossStateText) {
    log.Error("BossIcon \"" + bossName +
              "\": no details panel to open; see the error at its start");
    return;
  }
  bossStateImage->gameObject()->SetActive(true);
  bossStatesPanel->SetActive(true);
  const int index = IndexFromName();
  // Read at every press: a trophy unlocked since start-up shows at once.
  const bool unlocked = services().preferences->GetInt(saved::BossTrophyKey(bossName), 0) == 1;
  bossStateImage->sprite = unlocked
                               ? SpriteAt(unlockedSprites, index, "unlockedSprites", *this, log)
                               : SpriteAt(lockedSprites, index, "lockedSprites", *this, log);
  bossStateText->text = bossName;
}

// Recovers the position within the pool from the id and the object's name: "RareBossIcon(Clone)"
// is template 1, so id 15 gives 15 - 12 = 3. This holds only while the templates stand in the
// pools in the order of kTemplateNames and the copies keep their names.
int BossIcon::IndexFromName() const {
  const std::string& name = gameObject()->name();
  for (std::size_t p = 0; p < kTemplateNames.size(); ++p) {
    if (name == std::string(kTemplateNames[p]) + "(Clone)")
      return id - kIdsPerPool * static_cast<int>(p);
  }
  // An object with another name falls back to the first picture of its table, whatever its id.
  return 0;
}

}  // namespace rotunda
