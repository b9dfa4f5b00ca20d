#include "sim/run_probe.h"

#include "game/combat/door.h"
#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/screens/lose_screen.h"
#include "game/screens/winning_screen.h"
#include "runtime/physics.h"

namespace rotunda::sim {
namespace {

const char* KindName(DoorStrength kind) {
  switch (kind) {
    case DoorStrength::Fire:
      return "Fire";
    case DoorStrength::Ice:
      return "Ice";
    case DoorStrength::Grass:
      return "Grass";
    case DoorStrength::Electrical:
      return "Electrical";
    case DoorStrength::Brick:
      return "Brick";
  }
  return "Unknown";
}

// The current room's door while it stands, else null.
const Door* StandingDoor(const RoomMan& rooms) {
  if (!rooms.currentRoom) return nullptr;
  const SceneObject* object = rooms.currentRoom->FindChild("Room/Door");
  if (!object || !object->activeInHierarchy()) return nullptr;
  const auto* collider = object->GetComponent<BoxCollider2D>();
  if (!collider || !collider->isActiveAndEnabled()) return nullptr;
  return object->GetComponent<Door>();
}

}  // namespace

// Before the first frame's input: a play press in that frame is this run's start.
void RunProbe::Start() { startGames_ = mainMenu->numOfGames; }

void RunProbe::Update() {
  if (over_) return;
  if (!started_) {
    if (mainMenu->numOfGames > startGames_) Begin();
    if (!started_) return;
  }
  WatchRooms();
  WatchContacts();
  WatchLosses();
  line_.tokensEarned = mainMenu->tokens - startTokens_;
  line_.bossesBeaten = roomMan->NumberOfPassedBosses - startBosses_;
  // The run is over when the menu is back; a continue keeps the menu off.
  if (mainMenu->gameObject()->activeSelf()) over_ = true;
}

void RunProbe::Begin() {
  started_ = true;
  startTime_ = scene().time();
  startTokens_ = mainMenu->tokens;
  startBosses_ = roomMan->NumberOfPassedBosses;
  lastRoom_ = 0;
  if (mainMenu->player) line_.character = mainMenu->player->playerName;
}

void RunProbe::WatchRooms() {
  if (mainMenu->roomNum != lastRoom_) {
    lastRoom_ = mainMenu->roomNum;
    line_.roomsReached = std::max(line_.roomsReached, lastRoom_);
    if (roomMan->hasBoss) ++line_.bossesReached;
  }
  const bool winningShown = winningScreen->gameObject()->activeSelf();
  // The bot turns one card on each winning screen.
  if (winningShown && !winningShown_) ++line_.cardsTurned;
  winningShown_ = winningShown;
}

void RunProbe::WatchContacts() {
  const Player* player = mainMenu->player;
  if (player != lastPlayer_) {
    lastPlayer_ = player;
    lastHitNum_ = player ? player->hitNum : 0;
  }
  if (player && player->hitNum > lastHitNum_ && !lastTarget_.empty())
    line_.doorHits[lastTarget_] += player->hitNum - lastHitNum_;
  if (player) lastHitNum_ = player->hitNum;
  // A contact is counted against what stood at the end of the frame before it: the contact that
  // breaks a door is still a contact with that door.
  if (const Door* door = StandingDoor(*roomMan)) {
    lastTarget_ = KindName(door->strength);
  } else {
    lastTarget_ = roomMan->hasBoss ? "Boss" : "";
  }
}

void RunProbe::WatchLosses() {
  if (Player::isDead && !wasDead_) {
    ++line_.wallLosses[mainMenu->roomNum];
    line_.secondsPlayed = scene().time() - startTime_;
    if (overAtLoss) over_ = true;
  }
  wasDead_ = Player::isDead;
  // The lose screen went off with the menu still off: the run went on in the same room.
  const bool loseShown = loseScreen->gameObject()->activeSelf();
  if (loseShown_ && !loseShown && !mainMenu->gameObject()->activeSelf()) ++line_.continues;
  loseShown_ = loseShown;
}

}  // namespace rotunda::sim
