#include "scene/double_hits.h"

#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"

namespace rotunda {

void DoubleHits::Arm() {
  armed_ = true;
  runStarted_ = false;
}

void DoubleHits::Update() {
  if (!armed_) return;
  const bool inMenu = menu->gameObject()->activeSelf() && !menu->isPaused;
  if (!inMenu) runStarted_ = true;
  // Back in the menu after the run: the bonus is spent.
  if (inMenu && runStarted_) armed_ = false;
  if (badge) badge->SetActive(armed_ && runStarted_);
  Player* player = menu->player;
  // A fresh room (a passed room resets the force to 1 and the count to 0).
  if (armed_ && runStarted_ && player && player->hitNum == 0 && player->hitForce == 1)
    rooms->MultiplyHitDamage();
}

}  // namespace rotunda
