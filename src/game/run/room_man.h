// RoomMan: the sequence of rooms of a run. Its own object is what turns; the rooms lie below it.
//
// [x] the opening room once per run, then levels[1..] in a cycle; "GoIn" / "GoOut" triggers
// [x] turning at the room's speed plus 50 degrees per second per boss beaten since launch
// [x] continuing a lost room with its own speed and direction; the "MoveBoss" trigger
// [x] a boss from the pool for a boss room, placed at its "Room/Door/BossPlace" anchor
#pragma once

#include <vector>

#include "game/run/direction.h"
#include "runtime/scene.h"

namespace rotunda {

class Boss;

class RoomMan : public Component {
 public:
  int roomsPassed = 0;               // nothing reads or writes it
  int levelNum = 1;                  // index in levels of the current room; StartLevelOne sets 0
  int NumberOfPassedBosses = 0;      // since the application started; never reset
  bool hasBoss = false;              // the current room holds a boss (copied from its Room)
  Boss* boss = nullptr;              // not owned; the boss last placed in a room
  std::vector<SceneObject*> levels;  // not owned; the rooms in order, levels[0] the opening room
  std::vector<SceneObject*> easyLevels, mediumLevels, hardLevels;  // nothing reads them
  Direction direction = Direction::ClockWise;                      // current turning direction
  int speed = 100;        // current turning speed, degrees per second, before the boss bonus
  bool testBool = false;  // when set, the next frame clears it and moves to the next room
  SceneObject* currentRoom = nullptr;                                   // not owned
  int numOfEasyLevels = 0, numOfMediumLevels = 0, numOfHardLevels = 0;  // nothing reads them
  int bossAfter = 0;                                                    // nothing reads it

  void Update() override;

  void StartLevelOne();
  void TransitionRoom();
  void ContinuePlaying();
  void DisableAllRooms();
  void MoveBoss();
  void Spin();
  void MultiplyHitDamage();

 private:
  // speed, direction and hasBoss := those of the Room on currentRoom.
  void CopyFromRoom();
  // TransitionRoom's boss step: spawns a boss for a boss room and places it at the anchor.
  void PlaceBoss();
};

}  // namespace rotunda
