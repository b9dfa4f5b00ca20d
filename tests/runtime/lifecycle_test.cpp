// The lifecycle contract of components, one rule a case: each case builds a tiny scene, acts on it,
// and compares the whole call log in one expectation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/recorder.h"

namespace rotunda {
namespace {

using test::CallLog;
using test::Recorder;
using test::RunFrame;

// The log is declared before the scene so that it is destroyed after it: every recorder holds a
// pointer to the log, and swapping the two members would leave recorders pointing at a destroyed
// log while the scene is torn down.
struct Fixture {
  CallLog log;
  Scene scene{Services{}};

  // Returns the recorder rather than the object, since a case needs the component for SetEnabled
  // and the hooks and can reach the object through gameObject(). Tests that compare frame calls
  // add their Recorder directly instead and leave recordFrames alone.
  Recorder* Add(const std::string& name, SceneObject* parent = nullptr) {
    SceneObject* o = scene.CreateObject(name, parent);
    auto* r = o->AddComponent<Recorder>(&log);
    r->recordFrames = false;
    return r;
  }
};

// The name becomes part of the gtest name, so it has to be unique in the table and made of
// letters, digits or underscores. The expected list is the complete log, including any markers
// that act pushes itself.
struct Case {
  const char* name;
  std::function<void(Fixture&)> act;
  std::vector<std::string> expected;
};

const Case kCases[] = {
    {"LoadVisitsObjectsInSceneOrderAwakeThenEnableEach",
     [](Fixture& f) {
       // A.OnEnable stands before A1.Awake in the expected log, so a load that first created all
       // objects and then switched them all on would fail here.
       auto* a = f.Add("A");
       f.Add("A1", a->gameObject());
       f.Add("B");
       f.scene.Load();
     },
     {"A.Awake", "A.OnEnable", "A1.Awake", "A1.OnEnable", "B.Awake", "B.OnEnable"}},
    {"DisabledComponentIsCreatedButNotSwitchedOn",
     [](Fixture& f) {
       // Switched off before Load, so creation is the only call left: a disabled component on an
       // active object still gets its Awake.
       f.Add("A")->SetEnabled(false);
       f.scene.Load();
     },
     {"A.Awake"}},
    {"InactiveObjectIsCreatedAtItsFirstSwitchOn",
     [](Fixture& f) {
       auto* a = f.Add("A");
       a->gameObject()->SetActive(false);
       f.scene.Load();
       // The marker separates what Load called from what the switching called. Nothing stands
       // before it, so Load passes an inactive object by without creating its components. After
       // it, the second switch-on gives OnEnable alone, because Awake comes once.
       f.log.push_back("--");
       a->gameObject()->SetActive(true);
       a->gameObject()->SetActive(false);
       a->gameObject()->SetActive(true);
     },
     {"--", "A.Awake", "A.OnEnable", "A.OnDisable", "A.OnEnable"}},
    {"SwitchingAnObjectOnWithItsComponentDisabledCallsOnlyCreation",
     [](Fixture& f) {
       auto* a = f.Add("A");
       // With both switches off, turning on the object is enough for Awake, but OnEnable waits for
       // the component as well. The marker shows that the two calls come from two separate steps.
       a->gameObject()->SetActive(false);
       a->SetEnabled(false);
       f.scene.Load();
       a->gameObject()->SetActive(true);
       f.log.push_back("--");
       a->SetEnabled(true);
     },
     {"A.Awake", "--", "A.OnEnable"}},
    {"EnablingAComponentOfAnInactiveObjectCallsNothing",
     [](Fixture& f) {
       auto* a = f.Add("A");
       a->SetEnabled(false);
       // The empty expectation also rules out Awake: creation depends on the object being active,
       // and toggling the component cannot bring it about.
       a->gameObject()->SetActive(false);
       f.scene.Load();
       a->SetEnabled(true);
       a->SetEnabled(false);
       a->SetEnabled(true);
     },
     {}},
    {"CreationThatSwitchesItsObjectOffIsFollowedByNoSwitchOn",
     [](Fixture& f) {
       auto* a = f.Add("A");
       // The hook runs inside Awake, before the component has been switched on. A therefore gets
       // neither OnEnable nor OnDisable, and B's calls show that the load carries on with the next
       // object.
       a->onAwake = [a] { a->gameObject()->SetActive(false); };
       f.Add("B");
       f.scene.Load();
     },
     {"A.Awake", "B.Awake", "B.OnEnable"}},
    {"CreationThatSwitchesAnotherObjectOnCreatesItAtOnce",
     [](Fixture& f) {
       auto* a = f.Add("A");
       auto* screen = f.Add("Screen");
       screen->gameObject()->SetActive(false);
       // Screen is off at load, and its own Awake switches it off again. A's Awake switches it on,
       // so Screen.Awake is logged inside A's Awake and before A.OnEnable. Screen then gets no
       // OnEnable and is still off at the end.
       screen->onAwake = [screen] { screen->gameObject()->SetActive(false); };
       a->onAwake = [screen] { screen->gameObject()->SetActive(true); };
       f.scene.Load();
       // The log takes the final state as one more entry, so the single comparison covers it along
       // with the calls.
       f.log.push_back(screen->gameObject()->activeSelf() ? "on" : "off");
     },
     {"A.Awake", "Screen.Awake", "A.OnEnable", "off"}},
    {"SwitchingAParentOffSwitchesOffTheSubtreeInSceneOrder",
     [](Fixture& f) {
       auto* p = f.Add("P");
       f.Add("C1", p->gameObject());
       auto* c2 = f.Add("C2", p->gameObject());
       f.Add("C2a", c2->gameObject());
       f.scene.Load();
       // Drops the calls made by Load, leaving only those of the switch-off. One SetActive on P
       // must reach both children and the grandchild, parents first.
       f.log.clear();
       p->gameObject()->SetActive(false);
     },
     {"P.OnDisable", "C1.OnDisable", "C2.OnDisable", "C2a.OnDisable"}},
    {"AChildSwitchedOffStaysOffWhenItsParentComesOn",
     [](Fixture& f) {
       auto* p = f.Add("P");
       auto* c = f.Add("C", p->gameObject());
       // C's own switch is off before the parent is touched. Were it turned on along with P, its
       // first switch-on would add C.Awake and C.OnEnable to the log.
       c->gameObject()->SetActive(false);
       f.scene.Load();
       f.log.clear();
       p->gameObject()->SetActive(false);
       p->gameObject()->SetActive(true);
     },
     {"P.OnDisable", "P.OnEnable"}},
    {"ACopiedTemplateIsNamedCloneAndCreatedAtOnceUnderAnActiveParent",
     [](Fixture& f) {
       auto* holder = f.Add("Holder");
       // The builder fills in a root it is handed and adds a child to it. Only the root's name
       // gets the "(Clone)" ending; Part keeps the name given here.
       f.scene.AddTemplate("Door", [&f](Scene& s, SceneObject& root) {
         root.AddComponent<Recorder>(&f.log)->recordFrames = false;
         s.CreateObject("Part", &root)->AddComponent<Recorder>(&f.log)->recordFrames = false;
       });
       f.scene.Load();
       f.log.clear();
       SceneObject* copy = f.scene.Instantiate("Door", holder->gameObject());
       // Logging the parent's name proves that the copy was hung under Holder, which the lifecycle
       // calls alone would not show.
       f.log.push_back(copy->parent()->name());
     },
     {"Door(Clone).Awake", "Door(Clone).OnEnable", "Part.Awake", "Part.OnEnable", "Holder"}},
    {"ApplicationPauseReachesSwitchedOnComponentsOnly",
     [](Fixture& f) {
       f.Add("A");
       // B was created but is disabled, so neither the pause nor the resume may reach it.
       f.Add("B")->SetEnabled(false);
       f.scene.Load();
       f.log.clear();
       f.scene.PauseApplication(true);
       f.scene.PauseApplication(false);
     },
     {"A.Pause", "A.Resume"}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LifecycleRule : public testing::TestWithParam<Case> {};

TEST_P(LifecycleRule, CallsFollowTheContract) {
  // A new fixture for each case, so no object, template or log entry carries over from one row to
  // the next.
  Fixture f;
  GetParam().act(f);
  // Compares whole lists, so an extra call fails the case just as a missing or misplaced one does.
  EXPECT_EQ(f.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Engine, LifecycleRule, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Frame calls: Start once before the first frame call; fixed steps before Update; a component
// switched on during a frame starts in the next one; nothing while off.
TEST(Lifecycle, FrameCallsStartOnceAndSkipSwitchedOffComponents) {
  CallLog log;
  Scene scene{Services{}};
  auto* a = scene.CreateObject("A")->AddComponent<Recorder>(&log);
  auto* b = scene.CreateObject("B")->AddComponent<Recorder>(&log);
  b->gameObject()->SetActive(false);
  // The hook runs inside A's Update, in the middle of a frame. B comes on in frame 1 and gets
  // Awake and OnEnable at once, but no frame call until frame 2. A goes off in frame 3, so its
  // OnDisable lands between its own Update and B's.
  a->onUpdate = [&] {
    if (scene.frameCount() == 1) b->gameObject()->SetActive(true);
    if (scene.frameCount() == 3) a->SetEnabled(false);
  };
  scene.Load();
  log.clear();
  for (int i = 0; i < 4; ++i) {
    log.push_back("frame");
    // Each frame lasts exactly one fixed step, which is why a switched-on component has one
    // FixedUpdate per frame in the expected list.
    RunFrame(scene, 0.02f);
  }
  const CallLog expected = {
      "frame", "A.Start",       "A.FixedUpdate", "A.Update",      "B.Awake",     "B.OnEnable",
      "frame", "B.Start",       "A.FixedUpdate", "B.FixedUpdate", "A.Update",    "B.Update",
      "frame", "A.FixedUpdate", "B.FixedUpdate", "A.Update",      "A.OnDisable", "B.Update",
      "frame", "B.FixedUpdate", "B.Update"};
  EXPECT_EQ(log, expected);
}

TEST(Lifecycle, FixedStepsCatchUpWithGameTime) {
  CallLog log;
  Scene scene{Services{}};
  auto* a = scene.CreateObject("A")->AddComponent<Recorder>(&log);
  scene.Load();
  int fixed = 0;
  for (int i = 0; i < 60; ++i) {
    // A frame of 1/60 s is shorter than a fixed step, so the two do not pair up: 50 steps over 60
    // frames leave at least ten frames without any.
    RunFrame(scene, 1.0f / 60.0f);
  }
  for (const auto& line : log) fixed += line == "A.FixedUpdate";
  EXPECT_EQ(fixed, 50);  // one second of 0.02 s steps
  // The time is a sum of sixty rounded floats, so it is compared with a tolerance, while the step
  // count must be exact.
  EXPECT_NEAR(scene.time(), 1.0, 1e-6);
  (void)a;
}

TEST(Lifecycle, LookUpsSeeActiveObjectsOnly) {
  Scene scene{Services{}};
  // Created first and with the same name and tag as the visible door, so a search that ignored the
  // active state would return this one.
  SceneObject* hidden = scene.CreateObject("Door");
  hidden->SetTag("Door");
  hidden->SetActive(false);
  SceneObject* room = scene.CreateObject("Room");
  SceneObject* door = scene.CreateObject("Door", room);
  door->SetTag("Door");
  scene.CreateObject("BossPlace", door);
  scene.Load();
  EXPECT_EQ(scene.Find("Door"), door);
  EXPECT_EQ(scene.FindWithTag("Door"), door);
  EXPECT_EQ(room->FindChild("Door/BossPlace"), door->GetChild(0));
  EXPECT_EQ(room->FindChild("Door/Nothing"), nullptr);
  // The door's own switch stays on here; it drops out of the searches because its parent is
  // inactive.
  room->SetActive(false);
  EXPECT_EQ(scene.Find("Door"), nullptr);
  EXPECT_EQ(scene.FindWithTag("Door"), nullptr);
}

TEST(Placement, WorldValuesFollowTheParentsTurnAndScale) {
  Scene scene{Services{}};
  SceneObject* room = scene.CreateObject("Room");
  SceneObject* door = scene.CreateObject("Door", room);
  room->SetLocalScale({2.0f, 2.0f, 1.0f});
  room->SetLocalRotation(90.0f);
  door->SetLocalPosition({1.0f, 0.0f, 0.0f});
  // The local (1, 0) is scaled by the room to (2, 0) and then turned by 90 degrees to (0, 2).
  const Vec3 p = door->position();
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(door->right().y, 1.0f, 1e-5f);  // faces up, like its parent
  door->SetPosition({0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(door->localPosition().x, 0.0f, 1e-5f);
  // The setter takes a world position and undoes the parent's placement: (-4, 0) turned back by 90
  // degrees is (0, 4), and divided by the scale of 2 gives the local (0, 2).
  door->SetPosition({-4.0f, 0.0f, 0.0f});
  EXPECT_NEAR(door->localPosition().y, 2.0f, 1e-5f);
}

// A world placement read once is remembered: every later change above or at the object, and a
// new parent, must still show at the next read, bit for bit as a fresh walk gives it.
TEST(Placement, WorldValuesReadBeforeAChangeFollowIt) {
  struct Change {
    const char* what;
    std::function<void(SceneObject& room, SceneObject& wing, SceneObject& door)> apply;
  };
  const std::vector<Change> changes = {
      {"the room turns", [](SceneObject& r, SceneObject&, SceneObject&) { r.Rotate(30.0f); }},
      {"the room moves",
       [](SceneObject& r, SceneObject&, SceneObject&) {
         r.SetLocalPosition({1, 2, 0});
       }},
      {"the wing grows",
       [](SceneObject&, SceneObject& w, SceneObject&) {
         w.SetLocalScale({3, 3, 1});
       }},
      {"the wing turns to",
       [](SceneObject&, SceneObject& w, SceneObject&) { w.SetLocalRotation(-45.0f); }},
      {"the door is placed in the world",
       [](SceneObject&, SceneObject&, SceneObject& d) {
         d.SetPosition({5, 5, 0});
       }},
      {"the door is turned in the world",
       [](SceneObject&, SceneObject&, SceneObject& d) { d.SetRotation(10.0f); }},
      {"the door moves to the room",
       [](SceneObject& r, SceneObject&, SceneObject& d) { d.SetParent(&r); }},
  };
  // Each change starts from a newly built tree, so its result does not depend on the changes
  // listed before it.
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Scene scene{Services{}};
    SceneObject* room = scene.CreateObject("Room");
    SceneObject* wing = scene.CreateObject("Wing", room);
    SceneObject* door = scene.CreateObject("Door", wing);
    room->SetLocalRotation(20.0f);
    wing->SetLocalPosition({1, 0, 0});
    wing->SetLocalScale({2, 2, 1});
    door->SetLocalPosition({0, 1, 0});
    const Vec3 before = door->position();  // remembered from here on
    const float turnedBefore = door->rotation();
    (void)wing->rotation();
    change.apply(*room, *wing, *door);
    // The same tree built with the changed local values and read for the first time.
    Scene fresh{Services{}};
    SceneObject* freshRoom = fresh.CreateObject("Room");
    SceneObject* freshWing = fresh.CreateObject("Wing", freshRoom);
    // One of the changes moves the door under the room, so the fresh door is created under
    // whichever parent the changed one now has.
    SceneObject* freshDoor =
        fresh.CreateObject("Door", door->parent() == room ? freshRoom : freshWing);
    for (auto [from, to] : {std::pair{room, freshRoom}, {wing, freshWing}, {door, freshDoor}}) {
      to->SetLocalPosition(from->localPosition());
      to->SetLocalRotation(from->localRotation());
      to->SetLocalScale(from->localScale());
    }
    // Guards the comparisons below: if a change left both position and rotation as they were, a
    // stale remembered value would pass them too.
    EXPECT_FALSE(door->position() == before && door->rotation() == turnedBefore);
    // Exact equality is intended: both trees hold the same local values, so even a difference in
    // the last bit means they were combined differently.
    EXPECT_EQ(door->position(), freshDoor->position());
    EXPECT_EQ(door->rotation(), freshDoor->rotation());
    EXPECT_EQ(door->lossyScale(), freshDoor->lossyScale());
    EXPECT_EQ(wing->rotation(), freshWing->rotation());
  }
}

}  // namespace
}  // namespace rotunda
