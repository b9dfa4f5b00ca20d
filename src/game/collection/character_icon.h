// CharacterIcon: one entry of the character catalogue (an image and a button; its first child is
// the "new" badge). SecretCharacterMissions holds the mission text of a Secret entry.
#pragma once

#include <string>

#include "runtime/scene.h"

namespace rotunda {

class CharacterIcon : public Component {
 public:
  std::string charName;            // index in the pool + pool name, "0Common"
  int charNum = 0;                 // index in the pool
  int poolNum = 0;                 // position of the entry's pool in CharacterIconPool::pools
  std::string sprite;              // the unlocked picture
  int flag = 0;                    // 0 locked, 1 unlocked
  bool isGiftedCharacter = false;  // won from a card, until first used; not saved
};

class SecretCharacterMissions : public Component {
 public:
  std::string missionName;  // shown when the locked entry is pressed
};

}  // namespace rotunda
