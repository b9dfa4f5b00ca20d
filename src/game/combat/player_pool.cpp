/*
 * Fills the pools with switched-off copies of their templates at start-up, then finds characters
 * by pool name and identity to bring one into play or put it back. Awake makes the characters
 * before the remote values overwrite the speed tables, so that order decides which speeds they
 * carry. Spawning and returning move the same object between playerTransform and the pool's own
 * object, and spawning also records the choice in the preferences.
 */
#include "game/combat/player_pool.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "game/combat/player.h"
#include "game/state/saved_state.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/remote_settings.h"
#include "runtime/drawing.h"

namespace rotunda {

PlayerPool* PlayerPool::playerPool = nullptr;

namespace {

// The remote speed tables, by pool list index: count entries, each a base plus k steps.
struct SpeedKeys {
  std::size_t index;
  int count;
  const char* speed;
  const char* speedIncrement;
  const char* shot;
  const char* shotIncrement;
};

// The first number of a row is a position in pools, so reordering pools in the scene would give a
// rarity another one's speeds.
constexpr std::array<SpeedKeys, 5> kSpeedKeys{{
    {0, 12, "player_legendary_speed", "player_legendary_speed_increment",
     "player_legendary_shootingSpeed", "player_legendary_shootingSpeed_increment"},
    {1, 16, "player_common_speed", "player_common_speed_increment", "player_common_shootingSpeed",
     "player_common_shootingSpeed_increment"},
    {2, 16, "player_rare_speed", "player_rare_speed_increment", "player_rare_shootingSpeed",
     "player_rare_shootingSpeed_increment"},
    {3, 16, "player_epic_speed", "player_epic_speed_increment", "player_epic_shootingSpeed",
     "player_epic_shootingSpeed_increment"},
    {4, 20, "player_secret_speed", "player_secret_speed_increment", "player_secret_shootingSpeed",
     "player_secret_shootingSpeed_increment"},
}};

// How many characters of `pool` its tables can describe; a shortfall is logged with its fix.
int MakeableCount(const PlayerPool::Pool& pool, Log& log) {
  // A character needs an entry in all four tables, so the shortest one sets the limit: with size
  // 12 and tables of 12, 12, 12 and 10 entries, 10 characters are made.
  const std::size_t tables = std::min({pool.playerDirections.size(), pool.playersSpeeds.size(),
                                       pool.shootingsSpeeds.size(), pool.sprites.size()});
  // A negative size counts as 0 here, so the cast cannot turn it into a huge number; the caller's
  // loop then makes nothing.
  const std::size_t wanted = static_cast<std::size_t>(std::max(pool.size, 0));
  if (tables >= wanted) return pool.size;
  log.Error("PlayerPool: pool \"" + pool.name + "\" has size " + std::to_string(pool.size) +
            " but its playerDirections, playersSpeeds, shootingsSpeeds and sprites hold only " +
            std::to_string(tables) + " entries in common; give each table at least " +
            std::to_string(pool.size) + " entries");
  return static_cast<int>(tables);
}

}  // namespace

void PlayerPool::Awake() {
  playerPool = this;
  FillPools();
  GetPlayersRemoteSettings();
}

void PlayerPool::FillPools() {
  poolDictionary.clear();
  Log& log = *services().log;
  for (Pool& pool : pools) {
    const int count = MakeableCount(pool, log);
    for (int i = 0; i < count; ++i) {
      SceneObject* copy = scene().Instantiate(pool.template_, gameObject());
      if (!copy) break;  // the scene logged the missing template
      copy->SetActive(false);
      auto* player = copy->GetComponentInChildren<Player>(true);
      if (!player) {
        log.Error("PlayerPool: template \"" + pool.template_ + "\" of pool \"" + pool.name +
                  "\" has no Player component; add one to the template's root");
        // All copies of a pool come from the same template, so the next one would fail too;
        // filling goes on with the next pool.
        break;
      }
      // This identity, such as "0Common", is what SpawnPlayerFromPool compares with, so the index
      // order of the tables must stay stable for a stored choice to find the same character.
      player->playerName = saved::CharacterIdentity(i, pool.name);
      player->playerSpeed = pool.playersSpeeds[i];
      player->shootingSpeed = pool.shootingsSpeeds[i];
      player->direction = pool.playerDirections[i];
      pool.list.push_back(player);
      if (auto* renderer = copy->GetComponentInChildren<SpriteRenderer>(true))
        renderer->sprite = pool.sprites[i];
    }
    // The dictionary holds its own copy of the list, with the same Player pointers; a later change
    // to pool.list does not show in it.
    poolDictionary[pool.name] = pool.list;
  }
}

void PlayerPool::GetPlayersRemoteSettings() {
  const RemoteSettings& remote = *services().remoteSettings;
  for (const SpeedKeys& row : kSpeedKeys) {
    if (row.index >= pools.size()) continue;
    Pool& pool = pools[row.index];
    const auto count = static_cast<std::size_t>(row.count);
    // Tables only grow here. Entries past the row's count keep their scene values.
    if (pool.playersSpeeds.size() < count) pool.playersSpeeds.resize(count);
    if (pool.shootingsSpeeds.size() < count) pool.shootingsSpeeds.resize(count);
    // Only the tables change: the characters keep the speeds FillPools gave them.
    for (int k = 0; k < row.count; ++k) {
      // With a base of 100 and an increment of 5, entry 0 gets 100, entry 1 gets 105 and entry 11
      // gets 155.
      pool.playersSpeeds[k] = remote.GetInt(row.speed) + k * remote.GetInt(row.speedIncrement);
      pool.shootingsSpeeds[k] = remote.GetInt(row.shot) + k * remote.GetInt(row.shotIncrement);
    }
  }
}

// Both names must match exactly. The preferences are written only after a match, so a failed
// search leaves the previous choice stored.
Player* PlayerPool::SpawnPlayerFromPool(std::string_view poolName, std::string_view playerName) {
  for (Pool& pool : pools) {
    if (pool.name != poolName) continue;
    for (Player* player : pool.list) {
      if (player->playerName != playerName) continue;
      SceneObject* object = player->gameObject();
      object->SetActive(true);
      player->SetEnabled(false);  // the run controller switches it on when play starts
      object->SetParent(playerTransform);
      object->SetPosition({0.0f, 0.0f, 0.0f});
      Preferences& preferences = *services().preferences;
      preferences.SetString(saved::kPlayerName.name, playerName);
      preferences.SetString(saved::kPoolName.name, poolName);
      return player;
    }
  }
  return nullptr;
}

// Null is ignored. The stored names are left alone, so the last choice can still be read after the
// character has gone back.
void PlayerPool::ReturnPlayerToPool(Player* player) {
  if (!player) return;
  SceneObject* object = player->gameObject();
  object->SetActive(false);
  player->SetEnabled(false);
  // Back under the pool with its world placement kept.
  const Vec3 position = object->position();
  const float rotation = object->rotation();
  object->SetParent(gameObject());
  object->SetPosition(position);
  object->SetRotation(rotation);
}

}  // namespace rotunda
