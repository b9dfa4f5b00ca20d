// BossIconPool: the trophy collection, one entry per boss. It builds the entries at creation with
// their saved locked or unlocked pictures and unlocks a trophy when the run controller reports a
// boss beaten for the first time since start-up. BossIcon is one entry; pressing it opens the
// details panel with the boss's picture and name.
//
// [x] one entry per boss of the common, rare, epic and secret pools, made once from templates
// [x] boss id = 12 x pool position + index in the pool, whatever a pool's size
// [x] the saved trophy per boss name, read at build time and by the details panel on each press
// [x] the details panel found by its tag before the entries' first frame
// [x] scene faults (no names, pictures or panel, a bad pool or index): an error naming the fix
// [ ] locking a trophy again; pools of more than 12 bosses (the ids would collide)
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/scene.h"

namespace rotunda {

class Image;
class Text;

// One trophy. Its object also carries an Image (the entry's picture) and a Button.
// The details panel is looked up in Start, so the object tagged "BossStatesPanel" must be
// switched on at the entries' first frame: the tag search only sees active objects.
class BossIcon : public Component {
 public:
  int id = 0;                                // boss id: 12 x pool position + index in the pool
  std::string bossName;                      // also the trophy's saved key
  std::vector<std::string> unlockedSprites;  // from the template, by index in the pool (12)
  std::vector<std::string> lockedSprites;    // from the template, by index in the pool (12)
  SceneObject* bossStatesPanel = nullptr;    // not owned; the details panel, found in Start
  Image* bossStateImage = nullptr;           // not owned; the panel's first child's picture
  Text* bossStateText = nullptr;             // not owned; the panel's second child's name line

  void Start() override;  // finds the details panel; the press action opens it

  void DisplayBossStatesPanel();

 private:
  // The index in the pool worked out from the entry's object name, "<template>(Clone)": each of
  // the four templates takes off its pool's id base; any other name gives 0.
  int IndexFromName() const;
};

class BossIconPool : public Component {
 public:
  struct Pool {
    int size = 0;                   // entries to make, at most 12
    std::string template_;          // CommonBossIcon, RareBossIcon, EpicBossIcon, SecretBossIcon
    SceneObject* parent = nullptr;  // not owned; where the entries are placed
    std::vector<std::string> bossesNames;  // name of boss i
    std::vector<BossIcon*> list;           // not owned; the entries made, in index order
  };

  std::vector<Pool> pools;                               // 0 common, 1 rare, 2 epic, 3 secret
  std::map<int, std::vector<BossIcon*>> poolDictionary;  // each pool's list, by position
  std::array<std::int16_t, 2> characterInfo{};           // nothing reads it

  static BossIconPool* bossIconPool;  // the one instance, set at creation

  void Awake() override;  // registers, FillPools

  void FillPools();
  // Unlocks entry `id` (index in the pool) of pools[poolNumber] and saves its trophy. Null, with
  // an error, when there is no such entry.
  BossIcon* SpawnBossIconFromPool(int poolNumber, int id);
};

}  // namespace rotunda
