/*
 * Builds the stock of bosses up front and then lends them out by switching their objects on and
 * off, rather than creating them on demand. Start fills each pool's list and copies it into
 * poolDictionary, which is what SpawnBossFromPool reads, so a spawn requested before Start finds
 * no entry and returns null. A spawned boss moves under bossTransform, and ReturnBossToPool
 * switches it off and puts it back under this object.
 */
#include "game/combat/boss_pool.h"

#include <string>

#include "game/combat/boss.h"
#include "platform/log.h"
#include "platform/random.h"
#include "runtime/drawing.h"

namespace rotunda {

BossPool* BossPool::bossPool = nullptr;

namespace {

constexpr int kIdsPerPool = 12;  // boss id = 12 × pool index + index within the pool
constexpr int kSecretPool = 3;
constexpr int kDrawnValues = 101;  // GetRandomNumber draws 0 to 100
constexpr int kFirstRare = 75;     // 0..74 and 100 common, 75..94 rare, 95..99 epic
constexpr int kFirstEpic = 95;
constexpr int kLastEpic = 99;

}  // namespace

void BossPool::Awake() { bossPool = this; }

void BossPool::Start() { FillPools(); }

void BossPool::FillPools() {
  poolDictionary.clear();
  int base = 0;
  for (std::size_t p = 0; p < pools.size(); ++p) {
    Pool& pool = pools[p];
    for (int i = 0; i < pool.size; ++i) {
      SceneObject* copy = scene().Instantiate(pool.template_, gameObject());
      Boss* boss = copy ? copy->GetComponent<Boss>() : nullptr;
      if (!boss) {
        services().log->Error("BossPool on \"" + gameObject()->name() + "\": pools[" +
                              std::to_string(p) + "].template_ \"" + pool.template_ +
                              "\" makes no Boss; give the template a Boss component");
        // Ends this pool only: the bosses already made are still registered below, and later pools
        // keep their ids.
        break;
      }
      copy->SetActive(false);
      pool.list.push_back(boss);
      boss->id = base + i;
      if (auto* sprite = copy->GetComponent<SpriteRenderer>();
          sprite && static_cast<std::size_t>(i) < pool.sprites.size())
        sprite->sprite = pool.sprites[i];
    }
    poolDictionary[static_cast<int>(p)] = pool.list;
    // Advances by 12 whatever the pool's size, so the boss at index 3 of pool 2 has id 2 × 12 + 3
    // = 27. A size above 12 would run into the next pool's ids.
    base += kIdsPerPool;
  }
}

int BossPool::GetRandomNumber() {
  const int drawn = services().random->Range(0, kDrawnValues);
  if (drawn >= kFirstRare && drawn < kFirstEpic) return 1;
  if (drawn >= kFirstEpic && drawn <= kLastEpic) return 2;
  return 0;  // 0..74, and 100
}

Boss* BossPool::SpawnBossFromPool() {
  const int p = isSecretBoss ? kSecretPool : GetRandomNumber();
  // Uses find because [] would insert an empty pool for a missing index.
  const auto found = poolDictionary.find(p);
  if (found == poolDictionary.end() || found->second.empty()) {
    services().log->Error("BossPool on \"" + gameObject()->name() + "\": pools[" +
                          std::to_string(p) +
                          "] holds no boss; give it a size of 1 to 12 and a Boss template");
    return nullptr;
  }
  // Bosses stay in the list: the same boss can come again.
  const std::vector<Boss*>& bosses = found->second;
  Boss* boss = bosses[services().random->Range(0, static_cast<int>(bosses.size()))];
  boss->gameObject()->SetActive(true);
  // ReturnBossToPool switches off the component as well as the object, so both must come back on.
  boss->SetEnabled(true);
  boss->gameObject()->SetParent(bossTransform);
  return boss;
}

void BossPool::ReturnBossToPool(Boss* boss) {
  if (!boss) return;
  boss->gameObject()->SetActive(false);
  boss->SetEnabled(false);
  boss->gameObject()->SetParent(gameObject());
}

}  // namespace rotunda
