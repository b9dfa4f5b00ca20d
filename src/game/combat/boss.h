// Boss: a boss waiting at a boss room's door anchor. Once the door is broken its behaviour
// changes the room's turning every five to seven seconds; the character's contacts add damage
// until the hit target, and passing the room pays its reward and opens the winning screen.
//
// [x] the behaviour drawn at each switch-on: speed 100 <-> 150, the direction, or nothing
// [x] the damage table by element and rarity, the floating share, "Perfect!" and the wait
// [x] the reward of 100 + bossReward, the winning screen, the mission screen at 5, 9, 13, 21, 29
// [x] a boss that comes up again whole: its picture and collider on at each switch-on
// [ ] SetBossPlace and rateUsCanvas (nothing uses them)
#pragma once

#include "game/combat/strengths.h"
#include "runtime/scene.h"

namespace rotunda {

class Door;
class Player;
class RoomMan;

class Boss : public Component {
 public:
  enum class BossType : int { Common = 0, Rare = 1, Epic = 2, Secret = 3 };
  enum class BossBehaviours : int { Speed = 0, Direction = 1 };  // a drawn 2 is no behaviour

  BossType type = BossType::Common;           // not read
  BossStrength strength = BossStrength::Ice;  // the damage row and the hit sound
  int bossReward = 0;                         // tokens paid on top of a fixed 100
  int id = 0;  // 12 × pool index + index within the pool; set by BossPool
  BossBehaviours behaviour = BossBehaviours::Speed;  // drawn at each switch-on (0, 1 or 2)
  RoomMan* room = nullptr;              // not owned; MainMenu::mainMenu->roomMan, set at creation
  Door* door = nullptr;                 // not owned; the first active door by tag, set at switch-on
  Player* player = nullptr;             // not owned; set at switch-on
  SceneObject* rateUsCanvas = nullptr;  // not owned; nothing reads it

  void Awake() override;
  void OnEnable() override;
  void OnCollisionEnter2D(const Collision2D& collision) override;

  void ChooseBehaviour();
  Routine PerformBehaviour();  // runs on the door; the fight's behaviour loop
  void AlterRoomSpeed();
  void AlterRoomDirection();
  float DamageFactor();
  void DisplayDamageFactor();
  Routine CheckWinCase();  // runs on the boss, started at every contact
  void PassBossLevel();
  void SetBossPlace();  // nothing calls it; does nothing

  // The behaviour routine of the current fight, so that PassBossLevel can end it.
  RoutineHandle behaviourRoutine;
};

}  // namespace rotunda
