// PlayerPool: makes every playable character once at start-up from one template per rarity, and
// brings one into play or takes it out. The pool records also hold the remotely tuned speed
// tables and, by list index, the background sets of the five door kinds.
//
// [x] every character made once from its pool's template, named "<index><pool>", kept off
// [x] the remote speed tables as arithmetic series (the characters keep their scene speeds)
// [x] one character in play at the centre; the choice stored in "PlayerName" and "PoolName"
// [x] tables shorter than a pool's size: an error naming the pool, and only as many characters
// [ ] making or destroying characters during play
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/run/direction.h"
#include "runtime/scene.h"

namespace rotunda {

class Player;

class PlayerPool : public Component {
 public:
  struct Pool {
    std::string name;   // "Legendary", "Common", "Rare", "Epic" or "Secret"
    int size = 0;       // characters made
    std::string template_;  // the scene template copied for each character
    std::vector<Direction> playerDirections;  // of character i
    std::vector<int> playersSpeeds;    // of character i; rewritten by the remote tuning
    std::vector<int> shootingsSpeeds;  // of character i; rewritten by the remote tuning
    std::vector<std::string> backgrounds;  // pictures for the door kind equal to this list index
    std::vector<std::string> sprites;      // picture of character i
    std::vector<Player*> list;             // not owned; the characters made, in index order
  };

  SceneObject* playerTransform = nullptr;  // not owned; parent of the character in play
  std::vector<Pool> pools;  // in the fixed order Legendary, Common, Rare, Epic, Secret
  std::map<std::string, std::vector<Player*>, std::less<>> poolDictionary;  // by pool name

  static PlayerPool* playerPool;

  void Awake() override;  // registers, FillPools, GetPlayersRemoteSettings

  void FillPools();
  void GetPlayersRemoteSettings();
  // The first character of pool poolName whose identity is playerName, in play at the centre;
  // null when none matches (then nothing is stored).
  Player* SpawnPlayerFromPool(std::string_view poolName, std::string_view playerName);
  void ReturnPlayerToPool(Player* player);
};

}  // namespace rotunda
