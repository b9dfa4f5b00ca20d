// BossPool: makes every boss once before its first frame, chooses the next boss by weighted
// rarity (or from the secret pool while the secret-boss flag is set), and takes bosses back.
//
// [x] every boss made once from its pool's template, with its id and picture
// [x] pools drawn 76 : 20 : 5 (common, rare, epic), the secret pool while the flag is set
// [x] a template without a Boss, or an empty pool drawn: an error naming the pool
// [ ] the trophies of beaten bosses (bossIDs is only the list)
#pragma once

#include <map>
#include <string>
#include <vector>

#include "runtime/scene.h"

namespace rotunda {

class Boss;

class BossPool : public Component {
 public:
  struct Pool {
    int size = 0;                      // bosses to make, at most 12
    std::string template_;             // the scene template copied for each boss
    std::vector<Boss*> list;           // not owned; the bosses made
    std::vector<std::string> sprites;  // picture of boss i
  };

  SceneObject* bossTransform = nullptr;  // not owned; a boss's parent between spawn and placement
  std::vector<int> bossIDs;  // bosses beaten since the application started, in order; not saved
  std::vector<Pool> pools;   // 0 common, 1 rare, 2 epic, 3 secret
  bool isSecretBoss = false;  // the next boss comes from the secret pool; not saved
  std::map<int, std::vector<Boss*>> poolDictionary;  // by pool index

  static BossPool* bossPool;

  void Awake() override;
  void Start() override;  // FillPools

  void FillPools();
  int GetRandomNumber();  // 0 for 76 of 101 draws, 1 for 20, 2 for 5
  Boss* SpawnBossFromPool();
  void ReturnBossToPool(Boss* boss);
};

}  // namespace rotunda
