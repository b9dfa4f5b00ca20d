// The physics world over Box2D 2.4. Step order: sync bodies with the scene → placement and
// rigidbody input in → b2World::Step → dynamic results out → begin-contact calls.
#include "engine/physics_world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "platform/log.h"

namespace rotunda {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr uint16 kCollideWithAll = 0xFFFF;
constexpr uint16 kCollideWithNone = 0x0000;  // a switched-off collider keeps its fixture

b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
Vec2 FromB2(b2Vec2 v) { return {v.x, v.y}; }

b2BodyType ToB2(BodyType type) {
  switch (type) {
    case BodyType::Dynamic:
      return b2_dynamicBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Static:
      return b2_staticBody;
  }
  return b2_kinematicBody;
}

// A body that only follows its object is static: it collides like a kinematic one (it has no
// velocity of its own, placement moves it), but Box2D does not re-fit its edges in the broad
// phase after every step, which for a room's wall is most of the step.
b2BodyType BodyTypeOf(const Rigidbody2D* rigidbody) {
  return rigidbody ? ToB2(rigidbody->bodyType) : b2_staticBody;
}

Collider2D* ColliderOf(b2Fixture* fixture) {
  return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
}

void LogError(const Scene& scene, const std::string& line) {
  if (Log* log = scene.services().log) log->Error(line);
}

bool HasZeroScale(Vec3 scale) { return scale.x == 0.0f || scale.y == 0.0f; }

// The wall's outline in body space, wound so that its inside collides. Box2D 2.4 chain edges
// collide on their right side only, so a clockwise loop collides inside as it is; a mirroring
// scale flips the winding and is undone here. A closing point that repeats the first is dropped.
std::vector<b2Vec2> WallOutline(const std::vector<Vec2>& points, Vec3 scale) {
  std::vector<b2Vec2> outline;
  outline.reserve(points.size());
  for (Vec2 p : points) outline.push_back({p.x * scale.x, p.y * scale.y});
  const float minSquared = b2_linearSlop * b2_linearSlop;
  if (outline.size() > 3 && b2DistanceSquared(outline.front(), outline.back()) <= minSquared)
    outline.pop_back();
  if (scale.x * scale.y < 0.0f) std::reverse(outline.begin(), outline.end());
  return outline;
}

// The index of the first point too close to the next one (the last wraps to the first), or -1.
int FirstCrowdedPoint(const std::vector<b2Vec2>& outline) {
  const float minSquared = b2_linearSlop * b2_linearSlop;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    if (b2DistanceSquared(outline[i], outline[(i + 1) % outline.size()]) <= minSquared)
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Collects begin-contacts during a step, one per touching pair of fixtures: a body touching two
// edges of a chain makes two Box2D contacts but one collision.
class PhysicsWorld::ContactRecorder : public b2ContactListener {
 public:
  struct Began {
    Collider2D* a = nullptr;  // not owned
    Collider2D* b = nullptr;  // not owned
    bool trigger = false;     // either side is a sensor
  };

  void BeginContact(b2Contact* contact) override {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    if (++touching_[Key(a, b)] > 1) return;
    began_.push_back({ColliderOf(a), ColliderOf(b), a->IsSensor() || b->IsSensor()});
  }

  // Also called outside a step, when a fixture is destroyed or a body switched off.
  void EndContact(b2Contact* contact) override {
    const auto it = touching_.find(Key(contact->GetFixtureA(), contact->GetFixtureB()));
    if (it != touching_.end() && --it->second == 0) touching_.erase(it);
  }

  std::vector<Began> TakeBegan() { return std::exchange(began_, {}); }

 private:
  using PairKey = std::pair<const b2Fixture*, const b2Fixture*>;
  static PairKey Key(const b2Fixture* a, const b2Fixture* b) { return std::minmax(a, b); }

  std::map<PairKey, int> touching_;  // touching Box2D contacts per fixture pair
  std::vector<Began> began_;         // in the order they began
};

PhysicsWorld::PhysicsWorld(Scene& scene)
    : scene_(scene),
      recorder_(std::make_unique<ContactRecorder>()),
      world_(std::make_unique<b2World>(b2Vec2{0.0f, 0.0f})) {
  world_->SetContactListener(recorder_.get());
  // Room parts are moved by placement, which does not wake a sleeping body: a resting
  // character would sink into a turning wall.
  world_->SetAllowSleeping(false);
}

PhysicsWorld::~PhysicsWorld() { world_->SetContactListener(nullptr); }

void PhysicsWorld::Step(float seconds) {
  // 1. The set of bodies, then the switches, settings and shapes of the bodies taking part.
  SyncStructure();
  SyncBodies();
  // 2. Placement in, then the velocity set and the one-step force.
  for (BodySlot* slot : enabled_) {
    FollowObject(*slot);
    ApplyRigidbodyInput(*slot);
  }
  // 3. Pairs for the proxies moved above first, as SetTransform would have had Box2D do.
  if (proxiesMoved_) {
    proxiesMoved_ = false;
    const_cast<b2ContactManager&>(world_->GetContactManager()).FindNewContacts();
  }
  world_->Step(seconds > 0.0f ? seconds : 0.0f, kVelocityIterations, kPositionIterations);
  // 4.
  for (BodySlot* slot : enabled_) WriteBack(*slot);
  // 5.
  DispatchContacts();
}

std::size_t PhysicsWorld::bodyCount() const {
  return static_cast<std::size_t>(
      std::count_if(bodies_.begin(), bodies_.end(),
                    [](const BodySlot& s) { return s.body && s.body->IsEnabled(); }));
}

// --- 1. Sync with the scene ---------------------------------------------------------------------

void PhysicsWorld::SyncStructure() {
  if (structureSynced_ && scene_.structureVersion() == structureVersion_) return;
  structureVersion_ = scene_.structureVersion();
  structureSynced_ = true;
  // Nothing is destroyed during play, so colliders and objects are only ever added.
  for (Collider2D* collider : scene_.FindObjectsOfType<Collider2D>(true)) {
    if (!known_.insert(collider).second) continue;
    ColliderSlot c;
    c.collider = collider;
    c.box = dynamic_cast<BoxCollider2D*>(collider);
    c.wall = dynamic_cast<WallCollider2D*>(collider);
    SlotFor(*collider->gameObject()).colliders.push_back(std::move(c));
  }
  for (BodySlot& slot : bodies_) {
    Rigidbody2D* rigidbody = slot.object->GetComponent<Rigidbody2D>();
    if (rigidbody != slot.rigidbody) slot.massDirty = true;
    slot.rigidbody = rigidbody;
  }
}

void PhysicsWorld::SyncBodies() {
  // Who takes part changes only when something is switched on or off; most steps reuse the
  // last step's lists and never look at the bodies sitting out.
  if (activityVersion_ != scene_.activityVersion()) SortBodies();
  enabled_.clear();
  for (const std::size_t i : partaking_) {
    BodySlot& slot = bodies_[i];
    SyncBody(slot);
    if (slot.body->IsEnabled()) enabled_.push_back(&slot);
  }
  for (const std::size_t i : parked_) ParkRigidbodyInput(bodies_[i]);
}

// A body that sits out (its room or its pooled object is switched off, say) has no Box2D body:
// Box2D walks every body it has several times a step, switched off or not, and the game keeps
// most of its pooled objects switched off.
void PhysicsWorld::SortBodies() {
  activityVersion_ = scene_.activityVersion();
  partaking_.clear();
  parked_.clear();
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    BodySlot& slot = bodies_[i];
    if (!TakesPart(slot)) {
      if (slot.body) DestroyBody(slot);
      if (slot.rigidbody) parked_.push_back(i);
      continue;
    }
    if (!slot.body) CreateBody(slot);
    partaking_.push_back(i);
  }
}

// A Rigidbody2D on an active object (a dynamic body keeps moving while its colliders are off),
// or a collider switched on.
bool PhysicsWorld::TakesPart(const BodySlot& slot) const {
  if (const Rigidbody2D* rigidbody = slot.rigidbody) {
    if (rigidbody->isActiveAndEnabled()) return true;
    // In a loaded scene an enabled component is switched on exactly while its object is active:
    // the object is not, and its colliders are off too. That spares the walk up the hierarchy.
    return !(rigidbody->enabled() && scene_.loaded()) && slot.object->activeInHierarchy();
  }
  for (const ColliderSlot& c : slot.colliders)
    if (c.collider->isActiveAndEnabled()) return true;
  return false;
}

PhysicsWorld::BodySlot& PhysicsWorld::SlotFor(SceneObject& object) {
  const auto [it, added] = bodyIndex_.try_emplace(&object, bodies_.size());
  if (!added) return bodies_[it->second];
  BodySlot& slot = bodies_.emplace_back();
  slot.object = &object;
  return slot;
}

// At the object's placement, with the motion it had when it last sat out; SyncBody sets the rest.
void PhysicsWorld::CreateBody(BodySlot& slot) {
  slot.writtenPosition = slot.object->position().xy();
  slot.writtenRotation = slot.object->rotation();
  b2BodyDef def;
  def.type = BodyTypeOf(slot.rigidbody);
  def.position = ToB2(slot.writtenPosition);
  def.angle = slot.writtenRotation * kDegreesToRadians;
  def.linearVelocity = ToB2(slot.parkedVelocity);
  def.angularVelocity = slot.parkedSpin;
  slot.body = world_->CreateBody(&def);
  slot.massDirty = true;
}

// Its contacts end (the recorder hears of it) and its fixtures go with it.
void PhysicsWorld::DestroyBody(BodySlot& slot) {
  slot.parkedVelocity = FromB2(slot.body->GetLinearVelocity());
  slot.parkedSpin = slot.body->GetAngularVelocity();
  world_->DestroyBody(slot.body);
  slot.body = nullptr;
  for (ColliderSlot& c : slot.colliders) {
    c.fixture = nullptr;
    c.attempted = false;
    c.on = false;
  }
}

void PhysicsWorld::SyncBody(BodySlot& slot) {
  SyncBodyConfig(slot);
  const Vec3 scale = slot.object->lossyScale();
  bool anyOn = false;
  bool round = !slot.colliders.empty();
  for (ColliderSlot& c : slot.colliders) {
    SyncCollider(slot, c, scale);
    anyOn = anyOn || c.on;
    round = round && c.wall && c.wall->round;
  }
  slot.round = round && std::abs(scale.x) == std::abs(scale.y);
  // It takes part: with no collider on, its Rigidbody2D is on an active object.
  const bool enabled = anyOn || slot.rigidbody;
  if (slot.body->IsEnabled() != enabled) slot.body->SetEnabled(enabled);
  if (slot.massDirty || (slot.rigidbody && slot.rigidbody->mass != slot.appliedMass))
    ApplyMass(slot);
}

void PhysicsWorld::SyncBodyConfig(BodySlot& slot) {
  const Rigidbody2D* rigidbody = slot.rigidbody;
  b2Body& body = *slot.body;
  const b2BodyType type = BodyTypeOf(slot.rigidbody);
  if (body.GetType() != type) {
    body.SetType(type);
    slot.massDirty = true;
  }
  if (!rigidbody) return;
  body.SetLinearDamping(rigidbody->linearDamping);
  body.SetAngularDamping(rigidbody->angularDamping);
  if (body.IsFixedRotation() != rigidbody->fixedRotation) {
    body.SetFixedRotation(rigidbody->fixedRotation);
    slot.massDirty = true;
  }
  if (body.IsBullet() != rigidbody->bullet) body.SetBullet(rigidbody->bullet);
}

void PhysicsWorld::SyncCollider(BodySlot& slot, ColliderSlot& c, Vec3 scale) {
  const bool wasReaching = c.reaching;
  c.reaching = false;
  if (!c.attempted) {
    BuildFixture(slot, c, scale);
  } else if (ShapeChanged(c, scale)) {
    c.reaching = RescaleWall(slot, c, scale) || ResizeBox(slot, c, scale);
    if (!c.reaching) BuildFixture(slot, c, scale);
  } else if (wasReaching && c.fixture) {
    SettleProxies(*c.fixture);
  }
  if (!c.fixture) {
    c.on = false;
    return;
  }
  const Collider2D& collider = *c.collider;
  b2Fixture& fixture = *c.fixture;
  if (fixture.IsSensor() != collider.isTrigger) fixture.SetSensor(collider.isTrigger);
  fixture.SetFriction(collider.friction);
  fixture.SetRestitution(collider.restitution);
  if (fixture.GetDensity() != collider.density) {
    fixture.SetDensity(collider.density);
    slot.massDirty = true;
  }
  const bool on = collider.isActiveAndEnabled();
  if (on == c.on) return;
  b2Filter filter = fixture.GetFilterData();
  filter.maskBits = on ? kCollideWithAll : kCollideWithNone;
  fixture.SetFilterData(filter);
  c.on = on;
}

// A wall's points are compared once per structure version, not every step: a room's outline is
// its largest shape and the one that never changes in play.
bool PhysicsWorld::ShapeChanged(ColliderSlot& c, Vec3 scale) const {
  if (!(c.builtScale == scale)) return true;
  if (c.box) return !(c.box->size == c.builtSize && c.box->offset == c.builtOffset);
  if (c.wall && c.pointsSeenAt != structureVersion_) {
    c.pointsSeenAt = structureVersion_;
    return c.wall->points != c.builtPoints;
  }
  return false;
}

// A room growing into place rescales its wall every step. Moving the chain's points in place
// keeps the fixture and its contacts, and Box2D re-inserts only the edges that left their fattened
// boxes, where a rebuild would remove and insert all of them. A mirroring scale reverses the
// outline like a rebuild does; changed points, or a scale that merges or crowds points, rebuild.
bool PhysicsWorld::RescaleWall(BodySlot& slot, ColliderSlot& c, Vec3 scale) {
  if (!c.wall || !c.fixture || c.wall->points != c.builtPoints) return false;
  const std::vector<b2Vec2> outline = WallOutline(c.wall->points, scale);
  auto& chain = static_cast<b2ChainShape&>(*c.fixture->GetShape());
  if (static_cast<int32>(outline.size()) + 1 != chain.m_count || FirstCrowdedPoint(outline) >= 0)
    return false;
  // The layout CreateLoop makes: the first point repeated at the end, the neighbours wrapped.
  std::copy(outline.begin(), outline.end(), chain.m_vertices);
  chain.m_vertices[outline.size()] = outline.front();
  chain.m_prevVertex = outline.back();
  chain.m_nextVertex = outline[1];
  c.builtScale = scale;
  c.pointsSeenAt = structureVersion_;
  RefitProxies(*slot.body, *c.fixture);
  return true;
}

// A door grows with its room too. Its polygon is set in place like the wall's points: a rebuild
// destroyed and created its proxy and its contacts at every step of the growth. A box that would
// have no area is rebuilt, which leaves it out until it has one again.
bool PhysicsWorld::ResizeBox(BodySlot& slot, ColliderSlot& c, Vec3 scale) {
  if (!c.box || !c.fixture) return false;
  b2PolygonShape shape;
  if (!BoxShape(slot, c, scale, shape)) return false;
  static_cast<b2PolygonShape&>(*c.fixture->GetShape()) = shape;
  c.builtScale = scale;
  c.builtSize = c.box->size;
  c.builtOffset = c.box->offset;
  slot.massDirty = true;
  RefitProxies(*slot.body, *c.fixture);
  return true;
}

namespace {

// b2Fixture keeps its broad-phase proxies to itself; a pointer to the member, formed in a class
// derived from it, reaches them without touching Box2D's headers.
struct FixtureProxies : b2Fixture {
  static constexpr b2FixtureProxy* b2Fixture::*kMember = &FixtureProxies::m_proxies;
  static constexpr int32 b2Fixture::*kCount = &FixtureProxies::m_proxyCount;
};

}  // namespace

// How many steps of its present growth a wall edge's broad-phase box reaches ahead. Box2D's own
// look-ahead is b2_aabbMultiplier (4) steps, after which a growing room's 64 edges leave their
// boxes and are re-inserted, and each re-inserted edge is searched for new pairs. SettleProxies
// brings the boxes back once the growth stops (in the seeded bot game 16 steps did best; 32 the
// same, 8 re-inserted twice as often).
constexpr float kGrowthStepsAhead = 16.0f;

// What b2Body::SetTransform does for a fixture whose shape changed in place (a growing wall or
// door), with two differences. Each edge's proxy moves with its own displacement, fattened
// kGrowthStepsAhead steps ahead (SetTransform predicts no motion). And an edge still inside its box
// is left where it is: Box2D would re-insert it once its box is more than 0.4 m larger than needed,
// as a box reaching this far ahead soon is.
void PhysicsWorld::RefitProxies(const b2Body& body, b2Fixture& fixture) {
  b2BroadPhase& broadPhase =
      const_cast<b2ContactManager&>(world_->GetContactManager()).m_broadPhase;
  b2FixtureProxy* proxies = fixture.*FixtureProxies::kMember;
  const b2Shape& shape = *fixture.GetShape();
  for (int32 i = 0; i < shape.GetChildCount(); ++i) {
    b2FixtureProxy& proxy = proxies[i];
    b2AABB aabb;
    shape.ComputeAABB(&aabb, body.GetTransform(), i);
    const b2Vec2 displacement = aabb.GetCenter() - proxy.aabb.GetCenter();
    proxy.aabb = aabb;
    if (broadPhase.GetFatAABB(proxy.proxyId).Contains(aabb)) continue;
    broadPhase.MoveProxy(proxy.proxyId, aabb,
                         (kGrowthStepsAhead / b2_aabbMultiplier) * displacement);
    proxiesMoved_ = true;
  }
}

// Once the growth stops, boxes that reach ahead of it are brought back to Box2D's own size: left
// large, they overlap the character's more often (without this, 16 steps doubled the
// time-of-impact work of the seeded bot game).
void PhysicsWorld::SettleProxies(b2Fixture& fixture) {
  b2BroadPhase& broadPhase =
      const_cast<b2ContactManager&>(world_->GetContactManager()).m_broadPhase;
  b2FixtureProxy* proxies = fixture.*FixtureProxies::kMember;
  const int32 count = fixture.*FixtureProxies::kCount;
  for (int32 i = 0; i < count; ++i)
    broadPhase.MoveProxy(proxies[i].proxyId, proxies[i].aabb, {0.0f, 0.0f});
  proxiesMoved_ = true;
}

void PhysicsWorld::BuildFixture(BodySlot& slot, ColliderSlot& c, Vec3 scale) {
  if (c.fixture) {
    slot.body->DestroyFixture(c.fixture);
    c.fixture = nullptr;
  }
  c.attempted = true;
  c.on = false;
  c.builtScale = scale;
  slot.massDirty = true;
  const Collider2D& collider = *c.collider;
  b2FixtureDef def;
  def.friction = collider.friction;
  def.restitution = collider.restitution;
  def.density = collider.density;
  def.isSensor = collider.isTrigger;
  def.userData.pointer = reinterpret_cast<uintptr_t>(c.collider);
  def.filter.maskBits = kCollideWithNone;  // SyncCollider switches it on
  if (c.box) {
    c.builtSize = c.box->size;
    c.builtOffset = c.box->offset;
    b2PolygonShape shape;
    if (!BoxShape(slot, c, scale, shape)) return;
    def.shape = &shape;
    c.fixture = slot.body->CreateFixture(&def);
  } else if (c.wall) {
    c.builtPoints = c.wall->points;
    c.pointsSeenAt = structureVersion_;
    b2ChainShape shape;
    if (!WallShape(slot, c, scale, shape)) return;
    def.shape = &shape;
    c.fixture = slot.body->CreateFixture(&def);
  } else {
    ReportOnce(c, "the Collider2D on \"" + slot.object->name() +
                      "\" is neither a BoxCollider2D nor a WallCollider2D; use one of those");
  }
}

bool PhysicsWorld::BoxShape(const BodySlot& slot, ColliderSlot& c, Vec3 scale,
                            b2PolygonShape& shape) {
  const BoxCollider2D& box = *c.box;
  if (!(box.size.x > 0.0f && box.size.y > 0.0f)) {
    ReportOnce(c, "BoxCollider2D on \"" + slot.object->name() + "\": size " +
                      std::to_string(box.size.x) + " x " + std::to_string(box.size.y) +
                      " is not a box; give both sides a length above 0");
    return false;
  }
  const float halfWidth = 0.5f * std::abs(box.size.x * scale.x);
  const float halfHeight = 0.5f * std::abs(box.size.y * scale.y);
  // A box scaled (nearly) flat has no area for its mass; it is left out until it grows again.
  if (4.0f * halfWidth * halfHeight <= b2_epsilon) return false;
  shape.SetAsBox(halfWidth, halfHeight, {box.offset.x * scale.x, box.offset.y * scale.y}, 0.0f);
  return true;
}

bool PhysicsWorld::WallShape(const BodySlot& slot, ColliderSlot& c, Vec3 scale,
                             b2ChainShape& shape) {
  const std::string where = "WallCollider2D on \"" + slot.object->name() + "\": ";
  const std::vector<b2Vec2> outline = WallOutline(c.wall->points, scale);
  if (outline.size() < 3) {
    ReportOnce(c, where + std::to_string(outline.size()) +
                      " distinct points; points needs at least 3 for a closed outline");
    return false;
  }
  if (const int i = FirstCrowdedPoint(outline); i >= 0) {
    // A zero scale crowds every point; that is an animation passing through, not a fault.
    if (!HasZeroScale(scale))
      ReportOnce(c, where + "points " + std::to_string(i) + " and " +
                        std::to_string((i + 1) % outline.size()) + " are closer than " +
                        std::to_string(b2_linearSlop) +
                        " units after scaling; drop one or space them further apart");
    return false;
  }
  shape.CreateLoop(outline.data(), static_cast<int32>(outline.size()));
  return true;
}

void PhysicsWorld::ReportOnce(ColliderSlot& c, const std::string& line) {
  if (c.reported) return;
  c.reported = true;
  LogError(scene_, line);
}

// The Rigidbody2D's mass with the fixtures' centre and inertia, scaled to that mass; no mass set
// (0 or less) leaves the density-based mass.
void PhysicsWorld::ApplyMass(BodySlot& slot) {
  slot.massDirty = false;
  if (!slot.rigidbody) return;
  slot.appliedMass = slot.rigidbody->mass;
  b2Body& body = *slot.body;
  if (body.GetType() != b2_dynamicBody) return;  // Box2D gives the others no mass
  body.ResetMassData();
  if (!(slot.appliedMass > 0.0f)) return;
  b2MassData data;
  body.GetMassData(&data);
  data.I *= slot.appliedMass / data.mass;  // Box2D keeps a dynamic body's mass above 0
  data.mass = slot.appliedMass;
  body.SetMassData(&data);
}

// --- 2. Placement and rigidbody input in --------------------------------------------------------

void PhysicsWorld::FollowObject(BodySlot& slot) {
  b2Body& body = *slot.body;
  if (!body.IsEnabled()) return;
  const Vec2 position = slot.object->position().xy();
  const bool dynamic = body.GetType() == b2_dynamicBody;
  // A round wall's outline is the same at every angle: keeping the body still spares Box2D
  // moving each of its edges in the broad phase every step.
  const float rotation = slot.round && !dynamic ? 0.0f : slot.object->rotation();
  b2Vec2 p = ToB2(position);
  float angle = rotation * kDegreesToRadians;
  if (dynamic) {
    // Game code moved it (back to the centre, say) when it differs from the last write-back.
    const bool moved = !(position == slot.writtenPosition) || rotation != slot.writtenRotation;
    if (!moved) p = body.GetPosition();
    if (!moved && !body.IsFixedRotation()) angle = body.GetAngle();
  }
  if (p == body.GetPosition() && angle == body.GetAngle()) return;
  if (!dynamic) MoveProxiesAhead(slot, b2Transform(p, b2Rot(angle)));
  body.SetTransform(p, angle);
}

// SetTransform predicts no motion: a turning door left its broad-phase box at nearly every step,
// and each re-insert is also searched for new pairs. Moved here first, a proxy that leaves its box
// gets one reaching ahead along its motion, as Box2D gives a body that moves by velocity; the
// SetTransform that follows finds it inside. The reach is held to 0.4 m a side, the most that
// SetTransform's own check (re-insert a box more than 0.4 m larger than needed) lets stand.
void PhysicsWorld::MoveProxiesAhead(const BodySlot& slot, const b2Transform& to) {
  b2BroadPhase& broadPhase =
      const_cast<b2ContactManager&>(world_->GetContactManager()).m_broadPhase;
  constexpr float kReach = b2_aabbExtension;  // times b2_aabbMultiplier: 0.4 m
  for (const ColliderSlot& c : slot.colliders) {
    if (!c.fixture) continue;
    b2FixtureProxy* proxies = (*c.fixture).*FixtureProxies::kMember;
    const int32 count = (*c.fixture).*FixtureProxies::kCount;
    const b2Shape& shape = *c.fixture->GetShape();
    for (int32 i = 0; i < count; ++i) {
      const b2FixtureProxy& proxy = proxies[i];
      b2AABB aabb;
      shape.ComputeAABB(&aabb, to, proxy.childIndex);
      const b2Vec2 d = aabb.GetCenter() - proxy.aabb.GetCenter();
      broadPhase.MoveProxy(proxy.proxyId, aabb,
                           {std::clamp(d.x, -kReach, kReach), std::clamp(d.y, -kReach, kReach)});
    }
  }
}

void PhysicsWorld::ApplyRigidbodyInput(BodySlot& slot) {
  Rigidbody2D* rigidbody = slot.rigidbody;
  if (!rigidbody) return;
  b2Body& body = *slot.body;
  // Only a dynamic body moves by velocity and force; the others follow their object.
  if (body.GetType() == b2_dynamicBody) {
    if (rigidbody->velocitySet_) body.SetLinearVelocity(ToB2(rigidbody->velocity_));
    body.ApplyForceToCenter(ToB2(rigidbody->pendingForce_), true);
  }
  rigidbody->velocitySet_ = false;
  rigidbody->pendingForce_ = {};
}

// A body sitting out keeps a velocity set meanwhile for when it takes part again, and drops the
// force: it is for the next step only.
void PhysicsWorld::ParkRigidbodyInput(BodySlot& slot) {
  Rigidbody2D& rigidbody = *slot.rigidbody;
  if (rigidbody.velocitySet_ && BodyTypeOf(&rigidbody) == b2_dynamicBody)
    slot.parkedVelocity = rigidbody.velocity_;
  rigidbody.velocitySet_ = false;
  rigidbody.pendingForce_ = {};
}

// --- 4. and 5. Results out ----------------------------------------------------------------------

void PhysicsWorld::WriteBack(BodySlot& slot) {
  const b2Body& body = *slot.body;
  if (!body.IsEnabled() || body.GetType() != b2_dynamicBody) return;
  SceneObject& object = *slot.object;
  const b2Vec2 p = body.GetPosition();
  object.SetPosition({p.x, p.y, object.position().z});
  if (!body.IsFixedRotation()) object.SetRotation(body.GetAngle() / kDegreesToRadians);
  slot.rigidbody->velocity_ = FromB2(body.GetLinearVelocity());
  // Read back rather than kept: a parent's transform may round the values.
  slot.writtenPosition = object.position().xy();
  slot.writtenRotation = object.rotation();
}

void PhysicsWorld::DispatchContacts() {
  for (const ContactRecorder::Began& e : recorder_->TakeBegan()) {
    // A contact call may switch the other side off; it then hears nothing.
    if (e.a->isActiveAndEnabled())
      scene_.DispatchContact(*e.a->gameObject(), {e.b->gameObject(), e.b}, e.trigger);
    if (e.b->isActiveAndEnabled())
      scene_.DispatchContact(*e.b->gameObject(), {e.a->gameObject(), e.a}, e.trigger);
  }
}

}  // namespace rotunda

// --- Box2D's step timers ------------------------------------------------------------------------

// Box2D 2.4 times the parts of every step for b2World::GetProfile, which nothing here reads, with
// about ten gettimeofday calls a step: some 4 % of a frame of play. Defined in the program, these
// take the place of the shared library's own (its calls go through the symbol table), so the
// profile reads zero and a step reads no clock.
b2Timer::b2Timer() {}
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const { return 0.0f; }
