// The character roster: making the characters, the remote speed tables, spawning and returning.
#include "game/combat/player_pool.h"

#include <gtest/gtest.h>

#include <string>

#include "run/run_scene.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// Counts spawned characters as well, because a pool's list keeps a character while it is in play.
// activeSelf is the object's own switch, so a parent that is off does not change the count.
int CharactersSwitchedOn(const PlayerPool& pool) {
  int on = 0;
  for (const PlayerPool::Pool& record : pool.pools)
    for (const Player* player : record.list) on += player->gameObject()->activeSelf() ? 1 : 0;
  return on;
}

TEST(PlayerPoolTest, EveryCharacterIsMadeOnceNamedByIndexAndPoolAndKeptOff) {
  RunScene s;
  // The tables are changed before Load, which makes the characters from them: index 0 takes the
  // first entry of each, counterclockwise, 130 and 20.
  s.pool->pools[2].playerDirections = {Direction::CounterClockWise, Direction::ClockWise};
  s.pool->pools[2].playersSpeeds = {130, 140};
  s.pool->pools[2].shootingsSpeeds = {20, 21};
  s.Load();

  for (std::size_t k = 0; k < s.pool->pools.size(); ++k) {
    const PlayerPool::Pool& record = s.pool->pools[k];
    SCOPED_TRACE(record.name);
    ASSERT_EQ(record.list.size(), 2u);
    EXPECT_EQ(s.pool->poolDictionary.at(record.name), record.list);
    for (int i = 0; i < 2; ++i) {
      const Player& player = *record.list[i];
      EXPECT_EQ(player.playerName, std::to_string(i) + record.name);
      // The pool's index doubles as the rarity, so the order of the pools must match PlayerType.
      EXPECT_EQ(player.type, static_cast<Player::PlayerType>(k));
      EXPECT_EQ(player.gameObject()->GetComponent<SpriteRenderer>()->sprite,
                record.name + "-" + std::to_string(i));
      if (player.playerName != "0Common") {  // the start-up choice is in play
        EXPECT_FALSE(player.gameObject()->activeSelf());
        EXPECT_EQ(player.gameObject()->parent(), s.pool->gameObject());
      }
    }
  }
  // The characters keep the scene's tables; the remote tuning came after them.
  const Player& rare = *s.pool->pools[2].list[0];
  EXPECT_EQ(rare.direction, Direction::CounterClockWise);
  EXPECT_EQ(rare.playerSpeed, 130);
  EXPECT_EQ(rare.shootingSpeed, 20);
}

// Entry k becomes base + k * increment, so the twelve legendary speeds run from 120 to 120 + 5 *
// 11 = 175 and their shooting speeds from 30 to 30 + 2 * 11 = 52.
TEST(PlayerPoolTest, TheRemoteTuningRewritesEachPoolsTablesAsASeriesWhileTheCharactersKeepTheirs) {
  struct Case {
    std::size_t index;
    const char* prefix;
    std::size_t count;
  };
  const Case cases[] = {{0, "player_legendary", 12},
                        {1, "player_common", 16},
                        {2, "player_rare", 16},
                        {3, "player_epic", 16},
                        {4, "player_secret", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    RunScene s;
    const std::string prefix = c.prefix;
    s.remote.Set(prefix + "_speed", 120);
    s.remote.Set(prefix + "_speed_increment", 5);
    s.remote.Set(prefix + "_shootingSpeed", 30);
    s.remote.Set(prefix + "_shootingSpeed_increment", 2);
    s.Load();

    const PlayerPool::Pool& record = s.pool->pools[c.index];
    ASSERT_EQ(record.playersSpeeds.size(), c.count);
    ASSERT_EQ(record.shootingsSpeeds.size(), c.count);
    for (std::size_t k = 0; k < c.count; ++k) {
      EXPECT_EQ(record.playersSpeeds[k], 120 + 5 * static_cast<int>(k)) << "entry " << k;
      EXPECT_EQ(record.shootingsSpeeds[k], 30 + 2 * static_cast<int>(k)) << "entry " << k;
    }
    EXPECT_EQ(record.playersSpeeds.back(), 120 + 5 * static_cast<int>(c.count - 1));
    // The characters were made before the tables were rewritten, so index 1 still has the scene's
    // 110 and 12 and not the new 125 and 32.
    EXPECT_EQ(record.list[1]->playerSpeed, 110);
    EXPECT_EQ(record.list[1]->shootingSpeed, 12);
    // The other pools have no remote values: every entry becomes 0.
    const PlayerPool::Pool& other = s.pool->pools[(c.index + 1) % 5];
    // A missing base and a missing increment both count as 0, hence 0 + k * 0. The modulo above
    // wraps from the secret pool to the legendary one.
    for (int speed : other.playersSpeeds) EXPECT_EQ(speed, 0);
  }
}

// Both keys must match exactly: "0Rare" exists but not in the Common pool, and "rare" differs from
// "Rare" by its case. A failed spawn returns null, stores nothing and switches nobody on.
TEST(PlayerPoolTest, SpawningBringsTheNamedCharacterToTheCentreAndStoresTheChoice) {
  struct Case {
    const char* pool;
    const char* name;
    bool expectedFound;
  };
  const Case cases[] = {{"Common", "0Common", true},
                        {"Rare", "1Rare", true},
                        {"Secret", "1Secret", true},
                        {"Common", "0Rare", false},
                        {"rare", "1Rare", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pool) + " / " + c.name);
    RunScene s;
    s.Load();
    // The start-up character goes back first; otherwise it would still be on and the count of zero
    // after a failed spawn could not hold.
    s.pool->ReturnPlayerToPool(s.menu->player);
    // Emptied so that what is found afterwards was written by this spawn.
    s.preferences.values.clear();

    Player* player = s.pool->SpawnPlayerFromPool(c.pool, c.name);

    ASSERT_EQ(player != nullptr, c.expectedFound);
    if (!player) {
      EXPECT_TRUE(s.preferences.values.empty());
      EXPECT_EQ(CharactersSwitchedOn(*s.pool), 0);
      continue;
    }
    EXPECT_EQ(player->playerName, c.name);
    EXPECT_TRUE(player->gameObject()->activeSelf());
    EXPECT_FALSE(player->enabled());
    EXPECT_EQ(player->gameObject()->parent(), s.players);
    EXPECT_EQ(player->gameObject()->position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(s.preferences.GetString("PlayerName"), c.name);
    EXPECT_EQ(s.preferences.GetString("PoolName"), c.pool);
  }
}

TEST(PlayerPoolTest, SwitchingCharactersLeavesExactlyOneOnAndTheOldOneBackInItsPool) {
  RunScene s;
  // The spawn point is off the pool's placement, so a kept local placement would show.
  s.players->SetPosition({0.0f, 0.5f, 0.0f});
  s.players->SetRotation(10.0f);
  s.Load();
  Player* old = s.menu->player;
  old->gameObject()->SetPosition({1.0f, 2.0f, 0.0f});
  old->gameObject()->SetRotation(30.0f);

  s.pool->ReturnPlayerToPool(old);
  s.menu->player = s.pool->SpawnPlayerFromPool("Epic", "0Epic");

  EXPECT_EQ(CharactersSwitchedOn(*s.pool), 1);
  EXPECT_TRUE(s.menu->player->gameObject()->activeSelf());
  EXPECT_FALSE(old->gameObject()->activeSelf());
  EXPECT_FALSE(old->enabled());
  EXPECT_EQ(old->gameObject()->parent(), s.pool->gameObject());
  // Compared with a tolerance because the placement is converted through a rotated parent on the
  // way, which can leave rounding errors.
  EXPECT_NEAR(old->gameObject()->position().x, 1.0f, 1e-5f);  // world placement kept
  EXPECT_NEAR(old->gameObject()->position().y, 2.0f, 1e-5f);
  EXPECT_NEAR(old->gameObject()->rotation(), 30.0f, 1e-4f);
}

TEST(PlayerPoolTest, APoolWhoseTablesAreShorterThanItsSizeMakesWhatTheyDescribeAndSaysWhy) {
  RunScene s;
  // Size 3 against two table entries: the shorter one decides, so two characters are made, and the
  // third, which would have no speeds of its own, is left out and reported.
  s.pool->pools[3].size = 3;  // its tables hold two entries
  s.Load();

  EXPECT_EQ(s.pool->pools[3].list.size(), 2u);
  EXPECT_TRUE(s.log.Contains("pool \"Epic\" has size 3"));
}

}  // namespace
}  // namespace rotunda
