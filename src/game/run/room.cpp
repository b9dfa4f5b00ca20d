#include "game/run/room.h"

#include "platform/random.h"
#include "platform/remote_settings.h"
#include "runtime/drawing.h"

namespace rotunda {

namespace {
constexpr int kWallTextures = 4;  // textures a wall may be drawn with
}  // namespace

void Room::Start() {
  roomSprite = gameObject()->GetComponentInChildren<SplineSprite>();
  wallTextureIndex = services().random->Range(0, kWallTextures);
  if (!roomSprite) return;
  // One texture for the whole wall.
  for (SplineSprite::Point& point : roomSprite->points) point.spriteIndex = wallTextureIndex;
}

void Room::DisableMe() { gameObject()->SetActive(false); }

void RoomRemoteSettings::Awake() {
  room = GetComponent<Room>();
  if (!room) return;
  // Missing keys read 0 and false: the room stands still, turns clockwise and holds no boss.
  const RemoteSettings& remote = *services().remoteSettings;
  room->speed = remote.GetInt(speedKey);
  room->direction = static_cast<Direction>(remote.GetInt(directionKey));
  room->hasBoss = remote.GetBool(hasBossKey);
}

}  // namespace rotunda
