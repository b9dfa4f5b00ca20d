// The daily event's bonus: a run started from the event's panel while the event runs hits twice
// as hard. At the start of each of its rooms the room sequence's MultiplyHitDamage doubles the
// character's hit force (it counts its hits from 0 there), so a door breaks in half the hits and
// the hit text shows twice the share; a badge in the head-up display says so. The bonus ends with
// the run.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class MainMenu;
class RoomMan;

class DoubleHits : public Component {
 public:
  MainMenu* menu = nullptr;      // not owned
  RoomMan* rooms = nullptr;      // not owned
  SceneObject* badge = nullptr;  // not owned; shown while the bonus holds

  // Arms the bonus for the run about to start.
  void Arm();
  bool armed() const { return armed_; }

  void Update() override;

 private:
  bool armed_ = false;
  bool runStarted_ = false;  // the armed run has left the menu
};

}  // namespace rotunda
