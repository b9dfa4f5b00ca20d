// Door: the door of a room. Each time its room comes up it draws a kind; each contact of the
// character adds damage, shows the share as a floating percentage and fades it; at the target it
// breaks and the room is passed (or, in a boss room, the boss fight starts).
//
// [x] a uniformly drawn kind, its picture and a background of its kind at each switch-on
// [x] the damage table by door kind and character rarity, scaled by the hit force
// [x] the floating share of the target per contact, the fade, "Perfect!" and the break
// [x] the wait before the room is passed, read from the hit text's animation
// [x] the boss's behaviour loop, started on the door once a boss room's door is broken
#pragma once

#include <string>
#include <vector>

#include "game/combat/strengths.h"
#include "runtime/scene.h"

namespace rotunda {

class BoxCollider2D;
class RoomMan;
class SpriteRenderer;

class Door : public Component {
 public:
  DoorStrength strength = DoorStrength::Fire;  // drawn at each switch-on
  std::vector<std::string> sprites;            // the door's picture per kind, by DoorStrength (5)
  std::vector<BoxCollider2D*> wallsColliders;  // not owned; nothing reads it
  SpriteRenderer* spriteRend = nullptr;        // not owned; found at creation

  void Awake() override;
  void OnEnable() override;
  void OnCollisionEnter2D(const Collision2D& collision) override;

  void SetGameplayBackground(DoorStrength kind);
  void DisplayDoorType();
  float DamageFactor();
  void DisplayDamageFactor();
  Routine CheckWinCase();
  void StartBossFighting();

 private:
  RoomMan* RoomManAbove() const;  // the first RoomMan among the ancestors
};

}  // namespace rotunda
