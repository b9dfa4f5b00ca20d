// The physics world: one Box2D world that the scene's colliders and rigidbodies take part in.
// The frame loop calls Step once per fixed step, after FixedUpdate.
//
// [x] box and wall (chain loop) colliders, triggers, friction, restitution, density
// [x] dynamic, kinematic and static bodies; mass, damping, fixed rotation, bullets
// [x] kinematic and static bodies follow their object; dynamic ones follow it when game code
//     moved it, and write their results back otherwise
// [x] a collider without a Rigidbody2D gets a static body that follows its object; a round
//     wall's body follows its position only, so its edges stay put while the room turns
// [x] per step, a body sitting out costs a flag or two and has no Box2D body; a wall's points
//     are compared on a structure change only, and a scale change moves them (or a box's
//     corners) in place, keeping the fixture and its contacts
// [x] begin-contact calls to both sides, once per touching pair of colliders, in begin order
// [x] colliders and objects switched off and on, scale changes, colliders added during play
// [ ] end-contact and stay calls, joints, gravity, ray casts
// [ ] a Rigidbody2D without a collider (no body), velocity of non-dynamic bodies (they follow
//     their object)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/vector.h"
#include "runtime/physics.h"
#include "runtime/scene.h"

class b2Body;
class b2ChainShape;
class b2Fixture;
class b2PolygonShape;
struct b2Transform;
class b2World;

namespace rotunda {

class PhysicsWorld : public PhysicsStepper {
 public:
  // The scene must outlive this world.
  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // One fixed step of `seconds`: sync bodies with the scene, step, write back, call contacts.
  void Step(float seconds) override;

  // Bodies currently enabled (their object is active and has a collider switched on, or a
  // Rigidbody2D).
  std::size_t bodyCount() const;
  // The Box2D world itself, read only: the benchmarks copy its bodies into a bare world.
  const b2World& box2d() const { return *world_; }

 private:
  class ContactRecorder;

  struct ColliderSlot {
    Collider2D* collider = nullptr;  // not owned; the scene outlives this world
    BoxCollider2D* box = nullptr;    // the same collider when it is a box, else null
    WallCollider2D* wall = nullptr;  // the same collider when it is a wall, else null
    b2Fixture* fixture = nullptr;    // owned by the body; null while the shape is degenerate
    bool attempted = false;          // a fixture was built (or refused) from the built* values
    bool on = false;                 // takes part in collisions (filter mask set)
    bool reported = false;           // a bad shape has been logged, once
    // What the fixture was built from; a change rebuilds it (a wall's scale: moves its points).
    Vec3 builtScale;                 // the object's lossyScale
    Vec2 builtSize;                  // box only
    Vec2 builtOffset;                // box only
    std::vector<Vec2> builtPoints;   // wall only
    std::uint64_t pointsSeenAt = 0;  // wall only: the structure version builtPoints was checked at
    bool reaching = false;           // re-fitted last step: its proxies' boxes may reach ahead
  };
  struct BodySlot {
    SceneObject* object = nullptr;     // not owned
    Rigidbody2D* rigidbody = nullptr;  // not owned; null: a static body following the object
    b2Body* body = nullptr;            // owned by world_; null while the body sits out
    std::vector<ColliderSlot> colliders;
    bool massDirty = true;         // fixtures, type or rotation mode changed since the mass was set
    float appliedMass = 0.0f;      // kilograms, what SetMassData was last given
    Vec2 writtenPosition;          // the object's world x, y right after the last write-back
    float writtenRotation = 0.0f;  // degrees, likewise
    bool round = false;            // only round walls on a uniform scale: the body keeps angle 0
    Vec2 parkedVelocity;           // metres per second, when the body last sat out
    float parkedSpin = 0.0f;       // radians per second, likewise
  };

  void SyncStructure();
  BodySlot& SlotFor(SceneObject& object);
  void CreateBody(BodySlot& slot);
  void DestroyBody(BodySlot& slot);
  void SyncBodies();
  void SortBodies();
  bool TakesPart(const BodySlot& slot) const;
  void SyncBody(BodySlot& slot);
  void SyncBodyConfig(BodySlot& slot);
  void SyncCollider(BodySlot& slot, ColliderSlot& c, Vec3 scale);
  bool ShapeChanged(ColliderSlot& c, Vec3 scale) const;
  bool RescaleWall(BodySlot& slot, ColliderSlot& c, Vec3 scale);
  bool ResizeBox(BodySlot& slot, ColliderSlot& c, Vec3 scale);
  void RefitProxies(const b2Body& body, b2Fixture& fixture);
  void SettleProxies(b2Fixture& fixture);
  void BuildFixture(BodySlot& slot, ColliderSlot& c, Vec3 scale);
  bool BoxShape(const BodySlot& slot, ColliderSlot& c, Vec3 scale, b2PolygonShape& shape);
  bool WallShape(const BodySlot& slot, ColliderSlot& c, Vec3 scale, b2ChainShape& shape);
  void ReportOnce(ColliderSlot& c, const std::string& line);
  void ApplyMass(BodySlot& slot);
  void FollowObject(BodySlot& slot);
  void MoveProxiesAhead(const BodySlot& slot, const b2Transform& to);
  void ApplyRigidbodyInput(BodySlot& slot);
  void ParkRigidbodyInput(BodySlot& slot);
  void WriteBack(BodySlot& slot);
  void DispatchContacts();

  Scene& scene_;
  std::unique_ptr<ContactRecorder> recorder_;  // declared before world_: outlives it
  std::unique_ptr<b2World> world_;
  bool proxiesMoved_ = false;              // RefitProxies moved proxies Box2D has not paired yet
  std::uint64_t activityVersion_ = ~0ull;  // the scene's when partaking_ and parked_ were sorted
  std::vector<std::size_t> partaking_;     // bodies_ taking part, in order
  std::vector<std::size_t> parked_;        // bodies_ sitting out that have a Rigidbody2D
  std::vector<BodySlot> bodies_;
  std::vector<BodySlot*> enabled_;  // this step's enabled bodies; rebuilt by SyncBodies
  std::unordered_map<const SceneObject*, std::size_t> bodyIndex_;  // object → index in bodies_
  std::unordered_set<const Collider2D*> known_;                    // colliders with a slot
  std::uint64_t structureVersion_ = 0;
  bool structureSynced_ = false;  // structureVersion_ holds a version already synced
};

}  // namespace rotunda
