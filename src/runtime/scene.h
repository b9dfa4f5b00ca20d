// The scene: scene objects with a hierarchy and a placement, the components on them, look-ups,
// templates, time, timed routines and delayed calls. Implemented in scene.cpp beside it.
//
// Sections: Collision2D · Component (the lifecycle contract) · SceneObject · Scene
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/services.h"
#include "platform/vector.h"
#include "runtime/routine.h"

namespace rotunda {

class Component;
class Scene;
class SceneObject;

// What a contact call is told: the other side.
struct Collision2D {
  SceneObject* gameObject = nullptr;  // the other collider's object; not owned
  Component* collider = nullptr;      // the other collider; not owned
};

// A component is attached to one scene object and called by the engine, in this order:
//
//   Awake()                 once, the first time its object is active, enabled or not
//   OnEnable()              whenever "object active and component enabled" becomes true
//   Start()                 once, at the start of the first frame in which it is active and
//                           enabled; a component switched on during a frame starts in the next
//   FixedUpdate()           every fixed step of 0.02 s, while active and enabled
//   OnCollisionEnter2D()    after the physics step in which its collider began touching another
//   OnTriggerEnter2D()      the same, for a trigger collider
//   Update()                every frame, while active and enabled
//   OnDisable()             whenever "object active and component enabled" becomes false
//   OnApplicationPause()    when the application is paused (true) or resumed (false)
//
// Frame calls go in scene order (a depth-first walk of the hierarchy, children in order).
class Component {
 public:
  virtual ~Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base FixedUpdate and Update do nothing; once one has run, the scene calls it no more
  // (most components have neither). An override must not call them.
  virtual void FixedUpdate() { noFixedUpdate_ = true; }
  virtual void OnCollisionEnter2D(const Collision2D&) {}
  virtual void OnTriggerEnter2D(const Collision2D&) {}
  virtual void Update() { noUpdate_ = true; }
  virtual void OnDisable() {}
  virtual void OnApplicationPause(bool /*paused*/) {}

  bool enabled() const { return enabled_; }
  // Switching on or off calls OnEnable / OnDisable only when the object is active.
  void SetEnabled(bool value);
  bool isActiveAndEnabled() const { return switchedOn_; }

  SceneObject* gameObject() const { return object_; }
  Scene& scene() const;
  const Services& services() const;

  template <class T>
  T* GetComponent() const;

  // Starts a routine hosted by this component; its first step runs before this returns.
  // Starting one on an inactive object logs an error and returns no handle.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();
  // Calls fn on the first frame at or after `seconds` of game time from now.
  void Invoke(std::function<void()> fn, float seconds);
  void CancelInvoke();

 private:
  friend class Scene;
  friend class SceneObject;

  SceneObject* object_ = nullptr;  // not owned; the object owns this component
  bool enabled_ = true;
  bool awoken_ = false;
  bool switchedOn_ = false;  // OnEnable has been called and OnDisable not since
  bool started_ = false;
  bool noUpdate_ = false;       // its Update is the base one, which has run
  bool noFixedUpdate_ = false;  // likewise FixedUpdate
};

// A node of the scene tree. It is active when its own flag and every ancestor's are on.
// Placement: local position, z rotation in degrees (counterclockwise), scale; world values derived.
class SceneObject {
 public:
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  // Runs Awake / OnEnable / OnDisable for the subtree as its activity changes.
  void SetActive(bool value);

  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  SceneObject* GetChild(std::size_t index) const;
  // A descendant by a path of direct child names, "Room/Door/BossPlace"; null when absent.
  SceneObject* FindChild(std::string_view path) const;
  // Moves under a new parent (null: a root), last among its children. Keeps the local placement.
  void SetParent(SceneObject* parent);

  Vec3 localPosition() const { return localPosition_; }
  float localRotation() const { return localRotation_; }  // degrees about the z axis
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p) { Place(localPosition_, p); }
  void SetLocalRotation(float degrees) { Place(localRotation_, degrees); }
  void SetLocalScale(Vec3 s) { Place(localScale_, s); }
  // Turns about the axis into the screen by `degrees` (positive: counterclockwise).
  void Rotate(float degrees) { Place(localRotation_, localRotation_ + degrees); }

  Vec3 position() const;
  float rotation() const;  // world z rotation in degrees
  Vec3 lossyScale() const;
  void SetPosition(Vec3 world);
  void SetRotation(float worldDegrees);
  // The local x axis in world space (the facing direction), unit length.
  Vec2 right() const;
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

  Scene& scene() const { return *scene_; }

  // Adds a component. On an active object of a loaded scene its Awake and OnEnable run at once.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // This object and its descendants, depth first; inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    Walk(includeInactive, [&](const SceneObject& o) {
      if (!found) found = o.GetComponent<T>();
      return !found;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> found;
    Walk(includeInactive, [&](const SceneObject& o) {
      for (const auto& c : o.components_)
        if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
      return true;
    });
    return found;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  SceneObject(Scene* scene, std::string name) : scene_(scene), name_(std::move(name)) {}
  void Attach(std::unique_ptr<Component> component);
  struct WorldPlacement {
    Vec3 position;
    float rotation = 0.0f;  // degrees
    Vec3 scale;
  };
  // position(), rotation() and lossyScale() together, in one walk up the parents; remembered
  // until anything in the scene is placed anew.
  WorldPlacement World() const;
  bool WorldKnown() const;
  // Sets a local value; one that changes (bit for bit) forgets every remembered world placement.
  template <class V>
  void Place(V& field, V value);
  // Visits this object and its descendants depth first while visit returns true; skips inactive
  // subtrees unless includeInactive.
  bool Walk(bool includeInactive, const std::function<bool(const SceneObject&)>& visit) const;

  Scene* scene_;  // not owned; the scene owns this object
  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  SceneObject* parent_ = nullptr;       // not owned
  std::vector<SceneObject*> children_;  // not owned; the scene owns every object
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_;
  float localRotation_ = 0.0f;
  Vec3 localScale_{1.0f, 1.0f, 1.0f};
  mutable WorldPlacement world_;       // World() when the scene's placement version was worldAt_
  mutable std::uint64_t worldAt_ = 0;  // 0: never worked out
};

// The one scene. It owns every object; nothing is destroyed during play.
class Scene {
 public:
  // Builds a template's object tree under `root`, which the scene has already made.
  using Builder = std::function<void(Scene& scene, SceneObject& root)>;

  explicit Scene(Services services);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const Services& services() const { return services_; }
  // The scene assembly adds the services its own components provide (the camera shaker), before
  // Load.
  void SetServices(const Services& services) { services_ = services; }

  // --- Building -------------------------------------------------------------------------------
  // A new object, active, last among its parent's children (or the roots).
  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
  void AddTemplate(std::string name, Builder builder);
  bool HasTemplate(std::string_view name) const;
  // Copies a template: a fresh tree named name + "(Clone)" under `parent`. In a loaded scene,
  // an active copy gets its Awake and OnEnable calls at once.
  SceneObject* Instantiate(std::string_view templateName, SceneObject* parent = nullptr);
  // Runs Awake and OnEnable for every active object, in scene order. Once.
  void Load();
  bool loaded() const { return loaded_; }

  // --- Look-ups -------------------------------------------------------------------------------
  SceneObject* Find(std::string_view name) const;        // the first active object so named
  SceneObject* FindWithTag(std::string_view tag) const;  // the first active object so tagged
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    const auto is = [](Component* c) { return dynamic_cast<T*>(c) != nullptr; };
    for (Component* c : OfType(typeid(T), is))
      if (includeInactive || c->isActiveAndEnabled()) return dynamic_cast<T*>(c);
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> found;
    const auto is = [](Component* c) { return dynamic_cast<T*>(c) != nullptr; };
    for (Component* c : OfType(typeid(T), is))
      if (includeInactive || c->isActiveAndEnabled()) found.push_back(dynamic_cast<T*>(c));
    return found;
  }
  const std::vector<SceneObject*>& roots() const { return roots_; }
  // Every component in scene order; rebuilt after the tree changes.
  const std::vector<Component*>& Order() const;
  // The components in scene order that `is` accepts, kept per type until the tree changes: a
  // look-up by type walks its matches, not the whole scene.
  const std::vector<Component*>& OfType(const std::type_info& type, bool (*is)(Component*)) const;
  // Raised whenever objects or components are added or moved; systems cache by it.
  std::uint64_t structureVersion() const { return structureVersion_; }
  // Raised whenever a component is switched on or off, an object's active flag changes, or the
  // structure changes; systems that look at what is switched on cache by it.
  std::uint64_t activityVersion() const { return activityVersion_ + structureVersion_; }

  // --- Time -----------------------------------------------------------------------------------
  double time() const { return time_; }           // game seconds since load
  float deltaTime() const { return deltaTime_; }  // this frame's time; the step time in FixedUpdate
  static constexpr float kFixedDeltaTime = 0.02f;  // seconds per fixed step
  std::int64_t frameCount() const { return frameCount_; }

  // --- Driving a frame (the engine's frame loop calls these in this order) ----------------------
  // Advances time, takes the frame's list of active components and runs the pending Starts.
  void BeginFrame(float frameSeconds);
  // The number of fixed steps due to catch up with game time; consumed by RunFixedUpdate.
  int FixedStepsDue() const;
  void RunFixedUpdate();
  // Calls OnCollisionEnter2D (or OnTriggerEnter2D) of every active, enabled component of receiver.
  void DispatchContact(SceneObject& receiver, const Collision2D& collision, bool trigger);
  void RunUpdate();
  // Resumes the routines that are due, then fires the delayed calls that are due.
  void RunRoutines();
  void PauseApplication(bool paused);

  // --- Routines (Component::StartCoroutine and friends land here) -------------------------------
  RoutineHandle StartRoutine(Component* host, Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopRoutinesOf(const Component* host);
  bool IsRoutineRunning(RoutineHandle handle) const;
  void InvokeLater(Component* host, std::function<void()> fn, float seconds);
  void CancelInvokesOf(const Component* host);

 private:
  friend class SceneObject;
  friend class Component;

  struct RoutineEntry {
    std::uint64_t id = 0;
    Component* host = nullptr;  // not owned
    Routine routine;
    double dueTime = 0.0;  // for a Seconds wait
    std::int64_t suspendedFrame = 0;
    bool stopped = false;
  };
  struct DelayedCall {
    Component* host = nullptr;  // not owned
    double dueTime = 0.0;
    std::uint64_t order = 0;
    std::function<void()> fn;
  };

  void OnActivated(SceneObject& object);    // the subtree became active
  void OnDeactivated(SceneObject& object);  // the subtree became inactive
  void SwitchOn(Component& c);
  void SwitchOff(Component& c);
  void StructureChanged() {
    ++structureVersion_;
    orderDirty_ = true;
  }
  void StepRoutine(RoutineEntry& entry);
  bool RoutineDue(const RoutineEntry& entry) const;
  void RemoveFinishedRoutines();
  // The first active object, in the scene's order, that `matches`.
  SceneObject* FindFirst(const std::function<bool(const SceneObject&)>& matches) const;

  Services services_;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<SceneObject*> roots_;
  std::map<std::string, Builder, std::less<>> templates_;
  bool loaded_ = false;
  int buildDepth_ = 0;  // > 0 while a template builds: no lifecycle calls yet

  mutable std::vector<Component*> order_;
  mutable bool orderDirty_ = true;
  struct TypeList {
    std::uint64_t version = 0;  // structureVersion_ when it was made
    std::vector<Component*> components;
    // Whether each class met so far is of the type: one dynamic_cast per class, not per component
    std::unordered_map<const std::type_info*, bool> verdicts;
  };
  mutable std::map<std::type_index, TypeList> byType_;
  std::uint64_t structureVersion_ = 0;
  std::uint64_t activityVersion_ = 0;
  // Counts placement changes anywhere (local values, parents): a world placement remembered at
  // this version is still right. The door sits four levels deep and is read every physics step.
  std::uint64_t placementVersion_ = 1;
  std::vector<Component*> frameList_;  // active and enabled at the start of this frame
  // frameList_ less the components known to have no Update / FixedUpdate of their own
  std::vector<Component*> updateList_;
  std::vector<Component*> fixedUpdateList_;
  // activityVersion() when frameList_ was made; none yet at first
  std::optional<std::uint64_t> frameListVersion_;

  double time_ = 0.0;
  double fixedTime_ = 0.0;
  float deltaTime_ = 0.0f;
  float frameDeltaTime_ = 0.0f;
  std::int64_t frameCount_ = 0;

  std::vector<std::unique_ptr<RoutineEntry>> routines_;  // stable addresses while steps run
  std::uint64_t nextRoutineId_ = 1;
  std::vector<DelayedCall> delayedCalls_;
  std::uint64_t nextCallOrder_ = 0;
};

inline bool SceneObject::WorldKnown() const { return worldAt_ == scene_->placementVersion_; }

template <class V>
void SceneObject::Place(V& field, V value) {
  // Bits, not ==: writing -0 over 0 is a change a later division can see.
  if (std::memcmp(&field, &value, sizeof(V)) == 0) return;
  field = value;
  ++scene_->placementVersion_;
}

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}

}  // namespace rotunda
