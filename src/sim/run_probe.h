// Watches one run for the balance simulator, once a frame, through the game's own state: when it
// starts (the play press), the rooms, the bosses met and beaten, the winning screens, the door
// contacts by door kind, the losses against the wall by room and the tokens earned; and when it
// is over (the menu is back after the run, or its loss when no continue will be taken).
#pragma once

#include <string>

#include "runtime/scene.h"
#include "sim/run_line.h"

namespace rotunda {
class LoseScreen;
class MainMenu;
class Player;
class RoomMan;
class WinningScreen;
}  // namespace rotunda

namespace rotunda::sim {

class RunProbe : public Component {
 public:
  MainMenu* mainMenu = nullptr;            // not owned
  RoomMan* roomMan = nullptr;              // not owned
  LoseScreen* loseScreen = nullptr;        // not owned
  WinningScreen* winningScreen = nullptr;  // not owned
  // Every continue is declined: the first loss ends the run, without waiting for the menu.
  bool overAtLoss = false;

  void Start() override;
  void Update() override;

  bool started() const { return started_; }
  bool over() const { return over_; }
  double startTime() const { return startTime_; }  // game seconds at the play press
  // The figures so far; seed, skill and capped are the caller's.
  const RunLine& line() const { return line_; }

 private:
  void Begin();
  void WatchRooms();
  void WatchContacts();
  void WatchLosses();

  RunLine line_;
  bool started_ = false;
  bool over_ = false;
  double startTime_ = 0.0;  // game seconds at the play press
  int startTokens_ = 0;
  int startBosses_ = 0;  // bosses beaten before this run (the count is never reset)
  int startGames_ = 0;   // runs started before the first frame's input
  int lastRoom_ = 0;
  bool wasDead_ = false;
  bool winningShown_ = false;
  bool loseShown_ = false;
  const Player* lastPlayer_ = nullptr;
  int lastHitNum_ = 0;
  std::string lastTarget_;  // what a contact in this frame hits: a door kind, "Boss" or ""
};

}  // namespace rotunda::sim
