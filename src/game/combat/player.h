// Player: the component on every playable character. It turns in place at the centre; a tap
// launches it along its facing direction; a door or boss contact counts a hit and brings it back;
// a wall contact costs a life, and with none left the run is lost.
//
// [x] one tap per physics step, dropped while flying, behind the menu or after a broken door
// [x] turning in place only at rest; the return to the centre in one physics step
// [x] vibration (when the setting is on) and a soft camera shake on door and boss contacts
// [x] the lose screen 0.5 s after the fatal wall contact; the continue that re-centres
// [ ] restoring lives on a continue (a continued run loses at the next wall contact)
#pragma once

#include <string>

#include "game/run/direction.h"
#include "runtime/scene.h"

namespace rotunda {

class Rigidbody2D;
class Settings;

class Player : public Component {
 public:
  enum class PlayerType : int { Legendary = 0, Common = 1, Rare = 2, Epic = 3, Secret = 4 };
  enum class PlayerStrength : int { Fire = 0, Electrical = 1, Ice = 2, Grass = 3, Brick = 4 };

  PlayerType type = PlayerType::Common;            // rarity; selects the damage table row
  PlayerStrength strength = PlayerStrength::Fire;  // not read
  Direction direction = Direction::ClockWise;      // turning direction in place
  int playerSpeed = 100;                           // turning speed in place, degrees per second
  int shootingSpeed = 10;                          // force of a shot, newtons for one physics step
  int hitNum = 0;          // door or boss contacts since the run began or the last passed room
  int hitForce = 1;        // scales the damage tables; 1, or 2 when raised by the room sequence
  std::string playerName;  // identity, "0Common"
  int lives = 1;           // lowered at each wall contact, never restored
  bool isClicked = false;  // a tap waits for the next physics step

  static bool isHitted;       // to be brought back to the centre
  static bool isDead;         // the run is lost; the character and the room stop
  static bool isDestroyDoor;  // the door has just been broken; nothing reads it
  static bool isShooting;     // a shot is under way; new taps are ignored

  Rigidbody2D* body2D = nullptr;  // not owned; found at creation
  Settings* settings = nullptr;   // not owned; on the main menu's object, found before frame 1

  void Awake() override;
  void Start() override;
  void Update() override;       // records a tap
  void FixedUpdate() override;  // fires, turns, brings back
  void OnCollisionEnter2D(const Collision2D& collision) override;

  void Shoot();
  void Spin();
  void ReverseMovement();
  void StopPlay();
  void Lose();
  static void ContinuePlay();
};

}  // namespace rotunda
