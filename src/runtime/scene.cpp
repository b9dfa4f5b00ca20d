// The scene runtime: the lifecycle calls, scene order, placement, look-ups, templates, the frame
// phases, timed routines and delayed calls.
//
// [x] lifecycle calls in the documented order, re-entrant (calls may switch anything on or off)
// [x] routines end when their host object stops being active
// [ ] objects are never destroyed during play; there is no Destroy
#include "runtime/scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log.h"

namespace rotunda {
namespace {

// Time comparisons tolerate the rounding of summed frame times.
constexpr double kTimeEpsilon = 1e-7;

// A scene without a log drops the message silently, so callers need no check of their own.
void LogError(const Services& services, const std::string& line) {
  if (services.log) services.log->Error(line);
}

}  // namespace

// --- Component --------------------------------------------------------------------------------

void Component::SetEnabled(bool value) {
  // Writing the value it already has is a no-op, so OnEnable and OnDisable fire only on a real
  // change.
  if (enabled_ == value) return;
  enabled_ = value;
  Scene& s = scene();
  // Raised even when no call follows below, so the next BeginFrame makes its lists anew.
  ++s.activityVersion_;
  // Before Load, while a template builds or on an inactive object only the flag is kept;
  // OnActivated reads it later.
  if (!s.loaded_ || s.buildDepth_ > 0 || !object_->activeInHierarchy()) return;
  // A component that is not yet awake is left to OnActivated, which runs Awake before OnEnable.
  // awoken_ is set just before Awake is called, so a component may switch itself on from inside
  // its own Awake.
  if (value && awoken_ && !switchedOn_) {
    s.SwitchOn(*this);
  } else if (!value && switchedOn_) {
    // Disabling a component does not stop its routines; they end when the object goes inactive.
    s.SwitchOff(*this);
  }
}

Scene& Component::scene() const { return object_->scene(); }

const Services& Component::services() const { return scene().services(); }

RoutineHandle Component::StartCoroutine(Routine routine) {
  return scene().StartRoutine(this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) { scene().StopRoutine(handle); }

void Component::StopAllCoroutines() { scene().StopRoutinesOf(this); }

// The host serves only as the key for CancelInvoke: the call still fires if the component has been
// disabled or its object switched off meanwhile.
void Component::Invoke(std::function<void()> fn, float seconds) {
  scene().InvokeLater(this, std::move(fn), seconds);
}

void Component::CancelInvoke() { scene().CancelInvokesOf(this); }

// --- SceneObject ------------------------------------------------------------------------------

SceneObject::~SceneObject() = default;

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

void SceneObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  // Has to be read before the flag flips. Under an inactive ancestor both readings are false, so
  // the flag changes but no lifecycle call runs.
  const bool was = activeInHierarchy();
  activeSelf_ = value;
  ++scene_->activityVersion_;
  const bool now = activeInHierarchy();
  if (was == now || !scene_->loaded_ || scene_->buildDepth_ > 0) return;
  if (now) {
    scene_->OnActivated(*this);
  } else {
    scene_->OnDeactivated(*this);
  }
}

SceneObject* SceneObject::GetChild(std::size_t index) const {
  return index < children_.size() ? children_[index] : nullptr;
}

// Goes down one level per path part and ignores activity. For "Room/Door" the first pass matches
// Room and leaves "Door"; the second finds no slash, matches Door and empties the path. An empty
// path gives this object itself. Among children of the same name the first is taken, with no
// return to try another if the rest of the path fails under it.
SceneObject* SceneObject::FindChild(std::string_view path) const {
  const SceneObject* current = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    // Without a slash the length is npos, which substr cuts to the rest of the path.
    const std::string_view name = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (const SceneObject* child : current->children_) {
      if (child->name_ == name) {
        next = child;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(current);
}

void SceneObject::SetParent(SceneObject* parent) {
  // Naming the current parent again keeps the place among its children; it does not move the
  // object to the end.
  if (parent == parent_) return;
  const bool was = activeInHierarchy();
  // Chosen while parent_ still names the old parent; roots live in the scene's own list.
  auto& oldList = parent_ ? parent_->children_ : scene_->roots_;
  std::erase(oldList, this);
  parent_ = parent;
  (parent_ ? parent_->children_ : scene_->roots_).push_back(this);
  scene_->StructureChanged();
  // The local values stay, but the world placement of the whole subtree may differ. Place is not
  // involved here, so the remembered placements have to be outdated by hand.
  ++scene_->placementVersion_;
  const bool now = activeInHierarchy();
  if (was == now || !scene_->loaded_ || scene_->buildDepth_ > 0) return;
  if (now) {
    scene_->OnActivated(*this);
  } else {
    scene_->OnDeactivated(*this);
  }
}

Vec3 SceneObject::position() const { return World().position; }

// The same sums and products in the same order as each parent's TransformPoint, rotation() and
// lossyScale() called in turn, so the same bits; but one walk up the parents, not one per level
// and per value (the turning door sits four levels deep and is placed every physics step).
SceneObject::WorldPlacement SceneObject::World() const {
  // A root's local values are its world values, so it never fills or reads world_.
  if (!parent_) return {localPosition_, localRotation_, localScale_};
  if (WorldKnown()) return world_;
  // The recursion stops at the first ancestor whose placement is still known and fills in those
  // below it, so siblings read later share the work.
  const WorldPlacement p = parent_->World();
  const Vec3 l = localPosition_;
  // Scale first, then turn, then shift. With the parent at (10, 0), turned 90 degrees and scaled
  // by 2, a local (1, 0) becomes (2, 0), then (0, 2), and ends at (10, 2).
  const Vec2 turned = Rotated({l.x * p.scale.x, l.y * p.scale.y}, p.rotation);
  // Angles are added without wrapping: 350 under 20 gives 370. Scales multiply axis by axis.
  world_ = {{p.position.x + turned.x, p.position.y + turned.y, p.position.z + l.z * p.scale.z},
            p.rotation + localRotation_,
            {p.scale.x * localScale_.x, p.scale.y * localScale_.y, p.scale.z * localScale_.z}};
  worldAt_ = scene_->placementVersion_;
  return world_;
}

// Adds in the same order as World(), so both give the same bits, but stores nothing when the
// placement is not known.
float SceneObject::rotation() const {
  if (!parent_) return localRotation_;
  return WorldKnown() ? world_.rotation : parent_->rotation() + localRotation_;
}

Vec3 SceneObject::lossyScale() const {
  if (!parent_) return localScale_;
  if (WorldKnown()) return world_.scale;
  const Vec3 p = parent_->lossyScale();
  return {p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z};
}

// Stores a local value, so the object still follows its parent afterwards.
void SceneObject::SetPosition(Vec3 world) {
  Place(localPosition_, parent_ ? parent_->InverseTransformPoint(world) : world);
}

// Under a parent turned 90 degrees, asking for 30 stores a local -60.
void SceneObject::SetRotation(float worldDegrees) {
  Place(localRotation_, parent_ ? worldDegrees - parent_->rotation() : worldDegrees);
}

Vec2 SceneObject::right() const { return Rotated({1.0f, 0.0f}, rotation()); }

Vec3 SceneObject::TransformPoint(Vec3 local) const {
  const WorldPlacement w = World();
  const Vec2 turned = Rotated({local.x * w.scale.x, local.y * w.scale.y}, w.rotation);
  return {w.position.x + turned.x, w.position.y + turned.y, w.position.z + local.z * w.scale.z};
}

// Undoes TransformPoint in reverse: shift, turn back, then divide by the scale. With the parent at
// (10, 0), turned 90 degrees and scaled by 2, (10, 2) becomes (0, 2), (2, 0) and at last (1, 0).
Vec3 SceneObject::InverseTransformPoint(Vec3 world) const {
  const WorldPlacement w = World();
  const Vec3 origin = w.position;
  const Vec3 scale = w.scale;
  const Vec2 turned = Rotated({world.x - origin.x, world.y - origin.y}, -w.rotation);
  // An axis scaled to zero has no inverse; it yields 0 instead of an infinity or NaN that would
  // spread into stored positions.
  auto divide = [](float v, float s) { return s == 0.0f ? 0.0f : v / s; };
  return {divide(turned.x, scale.x), divide(turned.y, scale.y),
          divide(world.z - origin.z, scale.z)};
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  // Set before Awake, which may already use gameObject(), scene() or services().
  c.object_ = this;
  components_.push_back(std::move(component));
  scene_->StructureChanged();
  // Otherwise OnActivated makes these calls, once the object becomes active in a loaded scene.
  if (!scene_->loaded_ || scene_->buildDepth_ > 0 || !activeInHierarchy()) return;
  c.awoken_ = true;
  c.Awake();
  // Awake may have disabled the component, switched the object off or already caused OnEnable, so
  // each condition is tested afresh.
  if (c.enabled_ && !c.switchedOn_ && activeInHierarchy()) scene_->SwitchOn(c);
}

bool SceneObject::Walk(bool includeInactive,
                       const std::function<bool(const SceneObject&)>& visit) const {
  // Skipping an inactive subtree returns true: only a visit that says stop ends the walk, so
  // siblings are still visited.
  if (!includeInactive && !activeInHierarchy()) return true;
  if (!visit(*this)) return false;
  for (const SceneObject* child : children_) {
    // The own flag is enough here, since this object was just found active.
    if (!includeInactive && !child->activeSelf_) continue;
    if (!child->Walk(includeInactive, visit)) return false;
  }
  return true;
}

// --- Scene: building --------------------------------------------------------------------------

Scene::Scene(Services services) : services_(services) {}

Scene::~Scene() {
  // Routine frames may refer to components; end them while every object still exists.
  routines_.clear();
  delayedCalls_.clear();
}

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
  // The constructor is private, so make_unique cannot reach it.
  objects_.push_back(std::unique_ptr<SceneObject>(new SceneObject(this, std::move(name))));
  SceneObject* object = objects_.back().get();
  // No placement version is raised: a new object's worldAt_ is 0 while the version starts at 1, so
  // its placement counts as unknown until first worked out.
  object->parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(object);
  StructureChanged();
  return object;
}

void Scene::AddTemplate(std::string name, Builder builder) {
  // Adding a name a second time replaces the earlier builder.
  templates_[std::move(name)] = std::move(builder);
}

bool Scene::HasTemplate(std::string_view name) const { return templates_.contains(name); }

SceneObject* Scene::Instantiate(std::string_view templateName, SceneObject* parent) {
  const auto it = templates_.find(templateName);
  if (it == templates_.end()) {
    LogError(services_, "no template named \"" + std::string(templateName) +
                            "\"; add it with Scene::AddTemplate before copying it");
    return nullptr;
  }
  // Raised before anything is made, so no Awake runs on a half-built tree.
  ++buildDepth_;
  SceneObject* root = CreateObject(std::string(templateName) + "(Clone)", parent);
  it->second(*this, *root);
  --buildDepth_;
  // A template copied inside another's builder leaves the depth above 0 and makes no calls; the
  // outermost copy then activates the whole tree under its root.
  if (loaded_ && buildDepth_ == 0 && root->activeInHierarchy()) OnActivated(*root);
  return root;
}

void Scene::Load() {
  if (loaded_) return;
  // Set before the calls, so that components and copies added by an Awake get their own calls at
  // once.
  loaded_ = true;
  ++activityVersion_;
  // A copy, because the calls may add roots or move objects to another parent.
  const auto roots = roots_;
  for (SceneObject* root : roots)
    if (root->activeInHierarchy()) OnActivated(*root);
}

// --- Scene: activation ------------------------------------------------------------------------

void Scene::OnActivated(SceneObject& object) {
  // Index loops: a call may add components or children, or switch this object off again.
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    // Components not reached when the object goes off keep awoken_ false and get their Awake at a
    // later activation.
    if (!object.activeInHierarchy()) return;
    Component& c = *object.components_[i];
    if (!c.awoken_) {
      // Set first, so a nested activation from within Awake does not call it a second time.
      c.awoken_ = true;
      c.Awake();
    }
    if (c.enabled_ && !c.switchedOn_ && object.activeInHierarchy()) SwitchOn(c);
  }
  // An object's components come before its children. The list is copied because calls may
  // rearrange it, and the parent test below skips a child that has been moved away.
  const auto children = object.children_;
  for (SceneObject* child : children) {
    if (child->parent_ == &object && child->activeInHierarchy()) OnActivated(*child);
  }
}

void Scene::OnDeactivated(SceneObject& object) {
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    if (object.activeInHierarchy()) return;  // a call switched it back on
    Component& c = *object.components_[i];
    if (c.switchedOn_) SwitchOff(c);
    // Done for disabled components too, since they can still host routines.
    StopRoutinesOf(&c);
  }
  const auto children = object.children_;
  for (SceneObject* child : children) {
    // A child whose own flag is off was inactive already and has had its calls.
    if (child->parent_ == &object && child->activeSelf_) OnDeactivated(*child);
  }
}

void Scene::SwitchOn(Component& c) {
  // The flag changes before the call, so an OnEnable that disables its own component gets a
  // matching OnDisable.
  c.switchedOn_ = true;
  ++activityVersion_;
  c.OnEnable();
}

void Scene::SwitchOff(Component& c) {
  // The component stays in this frame's lists; the run loops test this flag and pass over it.
  c.switchedOn_ = false;
  ++activityVersion_;
  c.OnDisable();
}

// --- Scene: look-ups --------------------------------------------------------------------------

SceneObject* Scene::FindFirst(const std::function<bool(const SceneObject&)>& matches) const {
  SceneObject* found = nullptr;
  for (SceneObject* root : roots_) {
    root->Walk(false, [&](const SceneObject& o) {
      if (matches(o)) found = const_cast<SceneObject*>(&o);
      // Returning false ends the walk at the first match; the test after it ends the loop over the
      // roots.
      return !found;
    });
    if (found) break;
  }
  return found;
}

SceneObject* Scene::Find(std::string_view name) const {
  return FindFirst([name](const SceneObject& o) { return o.name() == name; });
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
  return FindFirst([tag](const SceneObject& o) { return o.tag() == tag; });
}

// Includes inactive and disabled components, so callers filter. The returned list is refilled in
// place after a structure change; copy it if calls made while looping can change the tree.
const std::vector<Component*>& Scene::Order() const {
  if (!orderDirty_) return order_;
  order_.clear();
  for (SceneObject* root : roots_) {
    root->Walk(true, [&](const SceneObject& o) {
      for (const auto& c : o.components_) order_.push_back(c.get());
      return true;
    });
  }
  orderDirty_ = false;
  return order_;
}

const std::vector<Component*>& Scene::OfType(const std::type_info& type,
                                             bool (*is)(Component*)) const {
  TypeList& list = byType_[std::type_index(type)];
  if (list.version == structureVersion_ + 1) return list.components;
  list.components.clear();
  // After a structure change every list is made again, over every component of the scene.
  for (Component* c : Order()) {
    // Keyed by the component's actual class, and kept when the list is remade. With 200 components
    // of 12 classes, `is` runs 12 times.
    const auto [verdict, added] = list.verdicts.try_emplace(&typeid(*c), false);
    if (added) verdict->second = is(c);
    if (verdict->second) list.components.push_back(c);
  }
  list.version = structureVersion_ + 1;  // 0 stays "never made"
  return list.components;
}

// --- Scene: the frame -------------------------------------------------------------------------

void Scene::BeginFrame(float frameSeconds) {
  ++frameCount_;
  // Kept apart from deltaTime_, which the fixed steps overwrite; RunUpdate and RunRoutines restore
  // it from here.
  frameDeltaTime_ = frameSeconds;
  deltaTime_ = frameSeconds;
  time_ += frameSeconds;
  // The frame's stable list: what is switched on now. Anything switched on later in this frame
  // waits for the next one. Most frames switch nothing on or off and keep the last frame's list,
  // whose components have all started.
  if (frameListVersion_ == activityVersion()) return;
  // Recorded before the Starts run, so whatever they switch or add makes the next frame build new
  // lists.
  frameListVersion_ = activityVersion();
  frameList_.clear();
  updateList_.clear();
  fixedUpdateList_.clear();
  for (Component* c : Order()) {
    if (!c->switchedOn_) continue;
    frameList_.push_back(c);
    if (!c->noUpdate_) updateList_.push_back(c);
    if (!c->noFixedUpdate_) fixedUpdateList_.push_back(c);
  }
  for (Component* c : frameList_) {
    // An earlier Start may have switched this one off; its own Start then waits for a later frame
    // in which it is on.
    if (c->switchedOn_ && !c->started_) {
      c->started_ = true;
      c->Start();
    }
  }
}

int Scene::FixedStepsDue() const {
  // With time_ at 0.05 and fixedTime_ at 0 this gives 2, and the remaining 0.01 carries over to
  // the next frame. The tolerance counts a step that rounding left just short. Nothing changes
  // until RunFixedUpdate advances fixedTime_.
  return static_cast<int>(std::floor((time_ - fixedTime_ + kTimeEpsilon) / kFixedDeltaTime));
}

namespace {

// Calls each component's frame call in list order, and drops from the list those whose call
// turned out to be the base one: the next frames skip them.
template <class Call, class Empty>
void CallAndDropEmpty(std::vector<Component*>& list, Call call, Empty empty) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    call(c);
    // kept never passes i, so entries are moved down only over ones already called: A, B, C with
    // an empty B ends as A, C. A component that was off was not called, so its flag is unset and
    // it stays.
    if (!empty(c)) list[kept++] = c;
  }
  list.resize(kept);
}

}  // namespace

void Scene::RunFixedUpdate() {
  fixedTime_ += kFixedDeltaTime;
  deltaTime_ = kFixedDeltaTime;
  CallAndDropEmpty(
      fixedUpdateList_,
      [](Component* c) {
        // started_ matters for a component switched off before its Start and on again in the same
        // frame: it is listed, but must not run yet.
        if (c->switchedOn_ && c->started_) c->FixedUpdate();
      },
      [](const Component* c) { return c->noFixedUpdate_; });
}

void Scene::DispatchContact(SceneObject& receiver, const Collision2D& collision, bool trigger) {
  // The size is read on each turn because a contact call may add components. started_ is not
  // tested, so a contact can arrive before Start.
  for (std::size_t i = 0; i < receiver.components_.size(); ++i) {
    Component& c = *receiver.components_[i];
    if (!c.switchedOn_) continue;
    if (trigger) {
      c.OnTriggerEnter2D(collision);
    } else {
      c.OnCollisionEnter2D(collision);
    }
  }
}

void Scene::RunUpdate() {
  deltaTime_ = frameDeltaTime_;
  CallAndDropEmpty(
      updateList_,
      [](Component* c) {
        if (c->switchedOn_ && c->started_) c->Update();
      },
      [](const Component* c) { return c->noUpdate_; });
}

void Scene::PauseApplication(bool paused) {
  // A copy, since a handler may change the tree and cause order_ to be refilled during the loop.
  const auto order = Order();
  for (Component* c : order)
    if (c->switchedOn_) c->OnApplicationPause(paused);
}

// --- Scene: routines and delayed calls --------------------------------------------------------

RoutineHandle Scene::StartRoutine(Component* host, Routine routine) {
  // Only the object's activity counts; a disabled component can still host a routine.
  if (!host->gameObject()->activeInHierarchy()) {
    LogError(services_, "cannot start a routine on \"" + host->gameObject()->name() +
                            "\": its object is inactive; switch it on first");
    return {};
  }
  auto entry = std::make_unique<RoutineEntry>();
  entry->id = nextRoutineId_++;
  entry->host = host;
  entry->routine = std::move(routine);
  RoutineEntry* raw = entry.get();
  // Listed before its first step, so that step can already stop it or ask whether it runs. The
  // entry is on the heap, so raw stays valid if the step starts more routines and the vector
  // grows.
  routines_.push_back(std::move(entry));
  StepRoutine(*raw);  // the first step runs at once
  return {raw->id};
}

void Scene::StepRoutine(RoutineEntry& entry) {
  entry.routine.Resume();
  if (entry.routine.Done()) {
    entry.stopped = true;
    return;
  }
  entry.suspendedFrame = frameCount_;
  const RoutineWait& wait = entry.routine.Wait();
  // Counted from the frame's game time: a 0.5 s wait begun at 2.0 is due at 2.5.
  if (wait.kind == RoutineWait::Kind::Seconds) entry.dueTime = time_ + wait.seconds;
}

bool Scene::RoutineDue(const RoutineEntry& entry) const {
  if (frameCount_ <= entry.suspendedFrame) return false;  // never twice in one frame
  const RoutineWait& wait = entry.routine.Wait();
  switch (wait.kind) {
    case RoutineWait::Kind::Frame:
      return true;
    case RoutineWait::Kind::Seconds:
      return time_ + kTimeEpsilon >= entry.dueTime;
    case RoutineWait::Kind::Until:
      // An Until wait without a condition is due on the next frame.
      return !wait.condition || wait.condition();
    case RoutineWait::Kind::Routine:
      // An id no longer in the list counts as finished. If the other routine ends earlier in this
      // pass, the waiting one resumes in the same pass; if it stands later in the list, a frame
      // later.
      return !IsRoutineRunning(wait.other);
  }
  return true;
}

void Scene::RunRoutines() {
  deltaTime_ = frameDeltaTime_;
  // Routines started during this pass had their first step already; they wait for a later frame.
  const std::size_t count = routines_.size();
  // Stopping only marks entries and new ones go to the end, so indexes below count stay valid
  // throughout.
  for (std::size_t i = 0; i < count; ++i) {
    RoutineEntry& entry = *routines_[i];
    if (entry.stopped) continue;
    if (!entry.host->gameObject()->activeInHierarchy()) {
      entry.stopped = true;
      continue;
    }
    if (RoutineDue(entry)) StepRoutine(entry);
  }
  RemoveFinishedRoutines();

  // Delayed calls that are due, earliest first; calls they add wait for a later pass.
  std::vector<DelayedCall> due;
  for (auto it = delayedCalls_.begin(); it != delayedCalls_.end();) {
    if (it->dueTime <= time_ + kTimeEpsilon) {
      // Due calls are moved out before any runs, because a call may add to delayedCalls_ while
      // this list is being walked.
      due.push_back(std::move(*it));
      it = delayedCalls_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due.begin(), due.end(), [](const DelayedCall& a, const DelayedCall& b) {
    // Equal due times run in the order they were requested; std::sort alone would not keep it.
    return a.dueTime != b.dueTime ? a.dueTime < b.dueTime : a.order < b.order;
  });
  for (DelayedCall& call : due) call.fn();
}

void Scene::RemoveFinishedRoutines() {
  std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) { return e->stopped; });
}

void Scene::StopRoutine(RoutineHandle handle) {
  // Marks instead of erasing: a routine may stop itself, and erasing would destroy its frame while
  // it runs. RunRoutines removes the entry after its pass.
  for (auto& e : routines_)
    if (e->id == handle.id) e->stopped = true;
}

void Scene::StopRoutinesOf(const Component* host) {
  for (auto& e : routines_)
    if (e->host == host) e->stopped = true;
}

bool Scene::IsRoutineRunning(RoutineHandle handle) const {
  // A stopped entry still waiting for removal already counts as not running.
  for (const auto& e : routines_)
    if (e->id == handle.id) return !e->stopped;
  return false;
}

void Scene::InvokeLater(Component* host, std::function<void()> fn, float seconds) {
  // With 0 seconds, a call asked for during Update fires in the same frame's RunRoutines; one
  // asked for by another delayed call fires in the next.
  delayedCalls_.push_back({host, time_ + seconds, nextCallOrder_++, std::move(fn)});
}

void Scene::CancelInvokesOf(const Component* host) {
  std::erase_if(delayedCalls_, [host](const DelayedCall& c) { return c.host == host; });
}

}  // namespace rotunda
