// Counts what happened in a session for the run report, by watching the game's own state once a
// frame: runs started, rooms passed, runs lost, continues, door and wall hits.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class LoseScreen;
class MainMenu;
class Player;

class RunStatistics : public Component {
 public:
  MainMenu* mainMenu = nullptr;      // not owned
  LoseScreen* loseScreen = nullptr;  // not owned

  int runsStarted = 0;
  int roomsPassed = 0;
  int runsLost = 0;
  int doorHits = 0;  // door and boss contacts of the character
  int wallHits = 0;
  int continues = 0;  // lost runs that went on in the same room

  void Start() override;
  void Update() override;

 private:
  int lastGames_ = 0;
  int lastRoom_ = 1;
  bool wasDead_ = false;
  bool loseScreenShown_ = false;
  const Player* lastPlayer_ = nullptr;
  int lastHitNum_ = 0;
  int lastLives_ = 0;
};

}  // namespace rotunda
