#include "game/run/room_man.h"

#include <string>

#include "game/combat/boss.h"
#include "game/combat/boss_pool.h"
#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/run/room.h"
#include "platform/log.h"
#include "runtime/animation.h"

namespace rotunda {

namespace {

constexpr float kBossBonus = 50.0f;  // degrees per second added per boss beaten since launch

void SetTrigger(SceneObject* object, std::string_view trigger) {
  if (!object) return;
  if (auto* animator = object->GetComponent<Animator>()) animator->SetTrigger(trigger);
}

}  // namespace

void RoomMan::Update() {
  if (!Player::isDead) Spin();
  if (testBool) {
    testBool = false;
    TransitionRoom();
  }
}

void RoomMan::StartLevelOne() {
  levelNum = 0;
  currentRoom = levels[0];
  currentRoom->SetActive(true);
  SetTrigger(currentRoom, "GoIn");
  services().log->Info("Starting level 1");
  // The opening room never gets a boss, whatever its flag says.
  CopyFromRoom();
}

void RoomMan::TransitionRoom() {
  Log& log = *services().log;
  log.Info("Called");
  log.Info("Level: " + std::to_string(levelNum) + " Going out");
  levelNum += 1;
  // Not 0: the opening room never comes back in a run.
  if (levelNum >= static_cast<int>(levels.size())) levelNum = 1;
  // The leaving room stays on; its "GoOut" animation ends in Room::DisableMe.
  SetTrigger(currentRoom, "GoOut");
  currentRoom = levels[levelNum];
  currentRoom->SetActive(true);
  SetTrigger(currentRoom, "GoIn");
  PlaceBoss();
  log.Info("Level: " + std::to_string(levelNum) + " Going In");
  CopyFromRoom();
}

void RoomMan::ContinuePlaying() { CopyFromRoom(); }

void RoomMan::DisableAllRooms() {
  for (SceneObject* room : levels)
    if (room) room->SetActive(false);
}

void RoomMan::MoveBoss() {
  if (currentRoom) SetTrigger(currentRoom->FindChild("Room/Door/BossPlace"), "MoveBoss");
}

void RoomMan::Spin() {
  const float rate = speed + kBossBonus * MainMenu::mainMenu->numOfDefeatedBosses;
  gameObject()->Rotate(TurnSign(direction) * rate * scene().deltaTime());
}

void RoomMan::MultiplyHitDamage() {
  Player* player = MainMenu::mainMenu->player;
  if (player->hitNum % 2 == 0) player->hitForce = 2;
}

void RoomMan::PlaceBoss() {
  // The room's own flag: hasBoss here is only copied from it after this.
  const Room* room = currentRoom->GetComponent<Room>();
  if (!room || !room->hasBoss || !BossPool::bossPool) return;
  boss = BossPool::bossPool->SpawnBossFromPool();
  if (!boss) return;
  SceneObject* anchor = currentRoom->FindChild("Room/Door/BossPlace");
  if (!anchor) {
    services().log->Error("RoomMan on \"" + gameObject()->name() + "\": room \"" +
                          currentRoom->name() +
                          "\" holds a boss but has no \"Room/Door/BossPlace\" anchor; add it");
    return;
  }
  SceneObject& placed = *boss->gameObject();
  placed.SetParent(anchor);
  // At the anchor's origin whatever the pool's placement was.
  placed.SetLocalPosition({0.0f, 0.0f, 0.0f});
  placed.SetLocalRotation(0.0f);
  placed.SetLocalScale({1.0f, 1.0f, 1.0f});
}

void RoomMan::CopyFromRoom() {
  const Room* room = currentRoom ? currentRoom->GetComponent<Room>() : nullptr;
  if (!room) return;
  speed = room->speed;
  direction = room->direction;
  hasBoss = room->hasBoss;
}

}  // namespace rotunda
