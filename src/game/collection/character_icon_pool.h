// CharacterIconPool: the catalogue of Common, Rare, Epic and Secret characters. It builds one
// entry per character at creation, reads each one's unlocked state from the store, and unlocks
// characters for the rest of the game (SpawnCharacterFromPool).
//
// [x] one entry per Common, Rare, Epic and Secret character, made once from its pool's template
// [x] locked and unlocked pictures, the saved unlocked flags and "new" badges
// [x] the details panel (stat lines, or the mission line of a locked Secret entry), the use panel
// [x] the secret boss at the 42nd unlock since start-up and when a gifted character is first used
// [x] pool tables shorter than a pool's size: an error naming the pool, and only as many entries
// [ ] legendary entries (scene objects of their own) and locking a character again
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/scene.h"

namespace rotunda {

class Button;
class CharacterIcon;
class Image;
class Text;

class CharacterIconPool : public Component {
 public:
  struct Pool {
    std::string name;       // "Common", "Rare", "Epic", "Secret" or "Legendary"
    int size = 0;           // entries to make
    std::string template_;  // the scene template of one entry
    SceneObject* parent = nullptr;  // not owned; where the entries are placed
    std::vector<std::string> lockedSprites;    // locked picture per index
    std::vector<std::string> unlockedSprites;  // unlocked picture per index
    std::vector<CharacterIcon*> list;  // not owned; the entries locked when the catalogue was built
  };

  SceneObject* characterAndBossIcon = nullptr;  // not owned; the menu's button; first child badge
  SceneObject* LegendaryCharacterPanel = nullptr;  // not owned; not read here
  SceneObject* CharacterStatesPanel = nullptr;     // not owned; details panel of an entry
  SceneObject* LegendaryCharacterStatesPanel = nullptr;  // not owned; hidden on an entry's press
  SceneObject* UnlockCharcterPanel = nullptr;  // not owned; use panel: child 0 image, 1 button
  std::vector<Pool> pools;  // in the order of PlayerPool::pools
  std::map<std::string, std::vector<CharacterIcon*>, std::less<>> poolDictionary;  // by name
  SceneObject* shadedPanel = nullptr;  // not owned; not read here
  Text* charName = nullptr;            // not owned; details lines
  Text* charSpeed = nullptr;
  Text* charShootingSpeed = nullptr;
  Image* charSprite = nullptr;         // not owned; details picture
  SceneObject* states = nullptr;       // not owned; the group of stat lines
  SceneObject* mission = nullptr;      // not owned; the mission line (carries a Text)
  std::vector<std::string> missionNames;  // mission text of Secret entry i
  int numOfUnloackedChars = 0;         // unlocks since start-up

  static CharacterIconPool* charsIconPool;

  void Awake() override;  // registers, FillPools

  // The entry iconName of pool poolName unlocked, when it was locked at build time; else null.
  CharacterIcon* SpawnCharacterFromPool(std::string_view poolName, std::string_view iconName);
  void ActivateUnlockCharacterPanel(Pool& pool, CharacterIcon* icon);
  void UseOneCharacter(Pool& pool, CharacterIcon* icon);
  void FillPools();

 private:
  void ShowDetails(CharacterIcon* icon);  // an entry's first press action
};

// Its scene object is the buy-a-character panel; unlockCharBtn buys one for 500 tokens.
class CharacterBossPanel : public Component {
 public:
  Button* unlockCharBtn = nullptr;  // not owned
  void OnEnable() override;  // pressable with at least 500 tokens
};

// The details panel's marker component; no fields and no behaviour.
class ChacaterStatesPanel : public Component {};

}  // namespace rotunda
