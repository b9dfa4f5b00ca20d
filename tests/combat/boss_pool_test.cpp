// The boss pool: making every boss once with its id and picture, the weighted pool draw, the
// secret pool, spawning and taking bosses back, and the faults of a pool without bosses.
#include "game/combat/boss_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "run/run_scene.h"
#include "runtime/seeded_random.h"

namespace rotunda {
namespace {

using runtest::RunScene;
using runtest::RunSceneOptions;

// The run scene with bosses in every pool, made at the first frame.
struct PoolScene : RunScene {
  explicit PoolScene(std::array<int, 4> sizes = {3, 2, 2, 4})
      : RunScene(RunSceneOptions{.bossPoolSizes = sizes}) {
    Load();
    Frame();
  }
};

TEST(BossPoolTest, EveryBossIsMadeOnceSwitchedOffWithItsIdAndPicture) {
  PoolScene s;

  ASSERT_EQ(s.bossPool->poolDictionary.size(), 4u);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE("pool " + std::to_string(p));
    const BossPool::Pool& pool = s.bossPool->pools[p];
    ASSERT_EQ(static_cast<int>(pool.list.size()), pool.size);
    EXPECT_EQ(s.bossPool->poolDictionary.at(p), pool.list);
    for (int i = 0; i < pool.size; ++i) {
      const Boss& boss = *pool.list[i];
      // Ids come in blocks of twelve, so index 2 of pool 3 gets 12 * 3 + 2 = 38. They stay
      // distinct while a pool holds at most twelve bosses; a thirteenth in pool 0 would share id
      // 12 with the first of pool 1.
      EXPECT_EQ(boss.id, 12 * p + i);
      EXPECT_FALSE(boss.gameObject()->activeSelf());
      EXPECT_EQ(boss.gameObject()->parent(), s.bossPool->gameObject());
      EXPECT_EQ(boss.GetComponent<SpriteRenderer>()->sprite, pool.sprites[i]);
    }
  }
}

// The reverse of 12 * pool + index: integer division drops the index, 15 / 12 = 1, and taking 12
// away leaves 3. Pool 1 gets four bosses because its default two have no index 3.
TEST(BossPoolTest, ABossIdGivesBackItsPoolAndIndex) {
  PoolScene s({3, 4, 2, 4});
  const Boss& boss = *s.bossPool->pools[1].list[3];

  EXPECT_EQ(boss.id, 15);
  EXPECT_EQ(boss.id / 12, 1);
  EXPECT_EQ(boss.id - 12 * (boss.id / 12), 3);
}

// The cases sit on both sides of each limit: 0 to 74 give pool 0, 75 to 94 pool 1, 95 to 99 pool
// 2, and 100 goes back to pool 0, which so owns 76 of the 101 values.
TEST(BossPoolTest, ThePoolDrawMapsOneHundredAndOneValuesToCommonRareAndEpic) {
  struct Case {
    int drawn;
    int expectedPool;
  };
  // 100 reaches the random source only if it is asked for 0 to 100; a draw of 0 to 99 would
  // clamp it to 99, an epic.
  const Case cases[] = {{0, 0}, {74, 0}, {75, 1}, {94, 1}, {95, 2}, {99, 2}, {100, 0}};
  PoolScene s;
  for (const Case& c : cases) {
    SCOPED_TRACE("drawn " + std::to_string(c.drawn));
    s.random.ints = {c.drawn};
    EXPECT_EQ(s.bossPool->GetRandomNumber(), c.expectedPool);
  }
}

TEST(BossPoolTest, OverManySeededDrawsThePoolsComeInTheRatio76To20To5) {
  PoolScene s;
  SeededRandom seeded(2024);
  Services services = s.scene.services();
  services.random = &seeded;
  s.scene.SetServices(services);

  // 202000 is 2000 times 101, so the expected counts are whole: 152000, 40000 and 10000. At this
  // many draws the standard deviation of the largest share is about 0.001, a third of the
  // tolerance below.
  constexpr int kDraws = 202000;
  std::array<int, 4> counts{};
  for (int i = 0; i < kDraws; ++i) ++counts[s.bossPool->GetRandomNumber()];

  // One value of 101 moved to another pool shifts a share by 0.0099; the tolerance is well below.
  const std::array<double, 3> expected{76.0 / 101, 20.0 / 101, 5.0 / 101};
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE("pool " + std::to_string(p));
    EXPECT_NEAR(static_cast<double>(counts[p]) / kDraws, expected[p], 0.003);
  }
  EXPECT_EQ(counts[3], 0);
}

TEST(BossPoolTest, WithTheFlagClearSpawnsNeverBringASecretBoss) {
  PoolScene s;
  SeededRandom seeded(7);
  Services services = s.scene.services();
  services.random = &seeded;
  s.scene.SetServices(services);

  std::array<int, 4> byPool{};
  for (int i = 0; i < 2000; ++i) {
    Boss* boss = s.bossPool->SpawnBossFromPool();
    ASSERT_NE(boss, nullptr);
    ++byPool[boss->id / 12];
    // Each boss goes back before the next spawn, so all rounds choose from the same idle pools.
    // About 1505, 396 and 99 spawns are expected, far enough apart for plain comparisons.
    s.bossPool->ReturnBossToPool(boss);
  }
  EXPECT_EQ(byPool[3], 0);
  EXPECT_GT(byPool[0], byPool[1]);
  EXPECT_GT(byPool[1], byPool[2]);
  EXPECT_GT(byPool[2], 0);
}

// The scripted integers are used up in spawn order: 80 lies in 75 to 94 and picks pool 1, then
// comes the index, and the boss draws its behaviour last, when it is switched on.
TEST(BossPoolTest, ASpawnSwitchesTheDrawnBossOnUnderTheHolderAndItTakesThePlayerAndDoor) {
  PoolScene s;
  s.random.ints = {80, 1, 1};  // the rare pool, its second boss, the direction behaviour

  Boss* boss = s.bossPool->SpawnBossFromPool();

  ASSERT_EQ(boss, s.bossPool->pools[1].list[1]);
  EXPECT_TRUE(boss->gameObject()->activeSelf());
  EXPECT_TRUE(boss->enabled());
  EXPECT_EQ(boss->gameObject()->parent(), s.bossHolder);
  EXPECT_EQ(boss->player, s.menu->player);
  EXPECT_EQ(boss->door, s.doors[0]);  // the first active door by its tag
  EXPECT_EQ(boss->room, s.roomMan);
  EXPECT_EQ(boss->behaviour, Boss::BossBehaviours::Direction);
  EXPECT_EQ(s.log.lines.back(), "Behaviour: 1");
}

TEST(BossPoolTest, WithTheFlagSetTheSecretPoolIsUsedWithoutAPoolDraw) {
  PoolScene s;
  s.bossPool->isSecretBoss = true;
  // If a pool were drawn first, it would consume this 2, land in the common pool and give an id
  // below 12.
  s.random.ints = {2};  // the index only

  Boss* boss = s.bossPool->SpawnBossFromPool();

  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(boss->id, 36 + 2);
  EXPECT_TRUE(s.bossPool->isSecretBoss);  // only a beaten boss clears it
}

TEST(BossPoolTest, AReturnedBossIsOffBackUnderThePoolAndReturningItAgainChangesNothing) {
  PoolScene s;
  Boss* boss = s.EnterBossRoom();
  ASSERT_NE(boss, nullptr);
  ASSERT_EQ(boss->gameObject()->parent()->name(), "BossPlace");

  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time == 0 ? "first return" : "second return");
    s.bossPool->ReturnBossToPool(boss);

    EXPECT_FALSE(boss->gameObject()->activeSelf());
    EXPECT_FALSE(boss->enabled());
    EXPECT_EQ(boss->gameObject()->parent(), s.bossPool->gameObject());
    // A spawned boss stays in its pool's list, so a return has nothing to put back there;
    // appending it would make the count 4 and let one boss be picked by two indexes.
    EXPECT_EQ(s.bossPool->pools[0].list.size(), 3u);
  }
}

TEST(BossPoolTest, APoolWithoutBossesIsAnErrorThatNamesIt) {
  struct Case {
    const char* name;
    std::array<int, 4> sizes;
    bool secret;
    const char* expectedError;
  };
  const Case cases[] = {
      {"an empty common pool drawn", {0, 2, 2, 2}, false, "pools[0] holds no boss"},
      {"an empty secret pool while the flag is set", {2, 2, 2, 0}, true, "pools[3] holds no boss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PoolScene s(c.sizes);
    s.bossPool->isSecretBoss = c.secret;

    // No integers are scripted, so the first case counts on the random source's own draw falling
    // in pool 0. The spawn gives up on an empty pool, although others hold bosses.
    EXPECT_EQ(s.bossPool->SpawnBossFromPool(), nullptr);
    EXPECT_TRUE(s.log.Contains(c.expectedError));
  }
}

TEST(BossPoolTest, ATemplateWithoutABossIsAnErrorNamingThePoolAndTheTemplate) {
  // The plain run scene is used because PoolScene has already made its bosses when its constructor
  // ends, too late to exchange a template.
  RunScene s(RunSceneOptions{.bossPoolSizes = {1, 1, 1, 1}});
  s.scene.AddTemplate("Rock", [](Scene&, SceneObject&) {});
  s.bossPool->pools[2].template_ = "Rock";
  s.Load();
  s.Frame();

  EXPECT_TRUE(s.bossPool->pools[2].list.empty());
  EXPECT_EQ(s.bossPool->pools[3].list.size(), 1u);
  EXPECT_TRUE(s.log.Contains("pools[2].template_ \"Rock\" makes no Boss"));
}

}  // namespace
}  // namespace rotunda
