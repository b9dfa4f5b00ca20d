// 2D physics components. The engine's physics world (Box2D) reads them before each fixed step and
// writes the results back after it. No gravity; 1 unit = 1 metre.
//
// A collider's object gets a body: the Rigidbody2D on the same object when there is one, else a
// body that follows the object's world placement (room parts turn with the room). Such a body
// collides like a kinematic one: only dynamic bodies meet it, and only placement moves it.
#pragma once

#include <string>
#include <vector>

#include "platform/vector.h"
#include "runtime/scene.h"

namespace rotunda {

enum class BodyType { Dynamic, Kinematic, Static };

// The world the frame loop steps once per fixed step, after FixedUpdate. The engine's backend
// implements it, so the loop itself needs no physics library.
class PhysicsStepper {
 public:
  virtual ~PhysicsStepper() = default;
  // One fixed step of `seconds`: bodies follow the scene, the world steps, the results and the
  // contact calls go back to the scene.
  virtual void Step(float seconds) = 0;
};

class Rigidbody2D : public Component {
 public:
  BodyType bodyType = BodyType::Dynamic;
  float mass = 1.0f;            // kilograms
  float linearDamping = 0.0f;   // per second; 0 keeps the speed
  float angularDamping = 0.0f;  // per second
  bool fixedRotation = true;    // contacts do not turn the body; its object's rotation rules
  bool bullet = false;          // continuous collision against other moving bodies too

  // The velocity after the last step, or the one set since; metres per second.
  Vec2 velocity() const { return velocity_; }
  void SetVelocity(Vec2 v) {
    velocity_ = v;
    velocitySet_ = true;
  }
  // Applies `force` (newtons) at the centre during the next fixed step only (plain force mode,
  // not an impulse): the step changes the velocity by force / mass × step time.
  void AddForce(Vec2 force) { pendingForce_ = pendingForce_ + force; }

  // Engine side: what the physics world consumes and writes back each step.
  Vec2 velocity_;
  bool velocitySet_ = false;
  Vec2 pendingForce_;
};

// Base of every collider: on/off is the component's enabled flag.
class Collider2D : public Component {
 public:
  bool isTrigger = false;  // a trigger senses contacts (OnTriggerEnter2D) but does not collide
  float friction = 0.0f;
  float restitution = 0.0f;  // 0 no bounce
  float density = 1.0f;      // used when the body has no Rigidbody2D mass set
};

// A box, centred on the object (plus offset), turned and scaled with it.
class BoxCollider2D : public Collider2D {
 public:
  Vec2 size{1.0f, 1.0f};  // world units before the object's scale
  Vec2 offset;
};

// A wall along a closed outline of local points (a chain loop). Wound clockwise, its inside
// collides, so a body launched from the centre stops at it. At least three points.
class WallCollider2D : public Collider2D {
 public:
  // Read when the collider starts taking part, and again after the scene's structure changes
  // (objects or components added or moved); comparing them every step would cost more than the
  // step. A change of the object's scale is seen at once.
  std::vector<Vec2> points;
  // The outline is a circle about the object's origin, so turning the object leaves the wall
  // where it is: its body follows the object's position and scale, not its rotation, and Box2D
  // need not move the wall's edges every step. Ignored while the scale is not uniform, or when
  // the object has another collider or a dynamic Rigidbody2D. Default off: the wall turns.
  bool round = false;
};

}  // namespace rotunda
