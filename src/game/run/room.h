// Room: one room's speed, direction and boss flag, and its wall texture drawn before its first
// frame. RoomRemoteSettings, beside it, overwrites the three from the remote settings.
//
// [x] one of four wall textures drawn along the whole outline, drawn once per launch
// [x] remote speed, direction and boss flag, applied at the room's first switch-on
// [ ] re-reading the remote values later in the launch
#pragma once

#include <string>

#include "game/run/direction.h"
#include "runtime/scene.h"

namespace rotunda {

class SplineSprite;

class Room : public Component {
 public:
  Direction direction = Direction::ClockWise;
  int speed = 100;                     // degrees per second
  int wallTextureIndex = 0;            // 0..3, drawn before the room's first frame
  SplineSprite* roomSprite = nullptr;  // not owned; the wall outline among the descendants
  bool hasBoss = false;

  void Start() override;
  void DisableMe();  // bound to the end of the room's "GoOut" animation
};

class RoomRemoteSettings : public Component {
 public:
  std::string speedKey;
  std::string directionKey;
  std::string hasBossKey;
  Room* room = nullptr;  // not owned; found on the same object at creation

  void Awake() override;
};

}  // namespace rotunda
