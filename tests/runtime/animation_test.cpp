// The animation system: triggers, tracks, clip ends and events, restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "runtime/animation_system.h"

namespace rotunda {
namespace {

// These tests drive Animator components by stepping an AnimationSystem by hand, with no frame
// loop: they set states and transitions, load the scene, advance by chosen seconds, and read the
// state, the normalized time and the placement or colour. Only an update advances time, takes a
// transition or writes a pose. Many tests run a table of cases on one scene, which is loaded once,
// so each case swaps the states and calls Play to start again from 0. This log keeps error lines
// only, for the test of missing states.
class RecordingLog : public Log {
 public:
  void Write(LogLevel level, std::string_view line) override {
    if (level == LogLevel::Error) errors.emplace_back(line);
  }
  std::vector<std::string> errors;
};

// By default the state plays once and leads nowhere. Speed, tracks and the end event are set by
// the caller on the returned copy.
AnimatorState State(std::string name, float length, bool loop = false, std::string next = {}) {
  AnimatorState s;
  s.name = std::move(name);
  s.clip.length = length;
  s.clip.loop = loop;
  s.next = std::move(next);
  return s;
}

// One object with an animator and every kind of fadeable component; steps of exact binary
// fractions keep the times exact.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object = scene.CreateObject("HitText");
    animator = object->AddComponent<Animator>();
    sprite = object->AddComponent<SpriteRenderer>();
    image = object->AddComponent<Image>();
    text = object->AddComponent<Text>();
    worldText = object->AddComponent<WorldText>();
  }
  // An idle entry state and a one-second pop that any state reaches on "startHitting".
  void UseIdleAndPop() {
    animator->states = {State("Idle", 1.0f, /*loop=*/true), State("Pop", 1.0f)};
    // A transition reads from, trigger, to; an empty from matches whatever state is current, Pop
    // itself included.
    animator->transitions = {{"", "startHitting", "Pop"}};
  }
  // Each repeat is an update of its own: ten steps of 0.25 s reach the same time as one of 2.5 s,
  // but give ten chances to take a transition.
  void Step(float seconds, int times = 1) {
    for (int i = 0; i < times; ++i) system.Update(seconds);
  }

  // The order of log, scene and system matters: each is built from the one before it.
  RecordingLog log;
  Scene scene{Services{.log = &log}};
  AnimationSystem system{scene};
  SceneObject* object = nullptr;
  Animator* animator = nullptr;
  SpriteRenderer* sprite = nullptr;
  Image* image = nullptr;
  Text* text = nullptr;
  WorldText* worldText = nullptr;
};

TEST_F(AnimationTest, ATriggerMovesToItsStateAtTheNextUpdateNotAtOnce) {
  UseIdleAndPop();
  scene.Load();
  Step(0.5f);

  animator->SetTrigger("startHitting");
  EXPECT_EQ(animator->currentState(), "Idle");
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 0.5f);
  EXPECT_TRUE(animator->IsTriggerSet("startHitting"));

  Step(0.25f);
  EXPECT_EQ(animator->currentState(), "Pop");
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 0.25f);  // started at 0, then advanced
  // Taking the transition uses the trigger up. If it stayed set, Pop would restart at every
  // update, since the transition also applies from Pop.
  EXPECT_FALSE(animator->IsTriggerSet("startHitting"));
}

TEST_F(AnimationTest, TransitionsTakeTheFirstMatchAndLeaveUnusedTriggersSet) {
  struct Case {
    const char* name;
    std::vector<AnimatorTransition> transitions;
    std::vector<std::string> triggers;
    const char* expectedState;
    std::vector<std::string> stillSet;
  };
  // List order decides, not how exact the from state is: the any-state transition to Out wins over
  // the later one from Idle. In the case with two triggers, GoIn leads from Idle to In; GoOut
  // would then match from In, but has to wait for the next update, so it stays set.
  const Case cases[] = {
      {"from the current state", {{"Idle", "GoIn", "In"}}, {"GoIn"}, "In", {}},
      {"from any state", {{"", "GoIn", "In"}}, {"GoIn"}, "In", {}},
      {"from another state is not taken", {{"Out", "GoIn", "In"}}, {"GoIn"}, "Idle", {"GoIn"}},
      {"a trigger no transition uses", {{"", "GoIn", "In"}}, {"MoveBoss"}, "Idle", {"MoveBoss"}},
      {"the first match wins", {{"", "GoIn", "Out"}, {"Idle", "GoIn", "In"}}, {"GoIn"}, "Out", {}},
      {"one transition per update",
       {{"Idle", "GoIn", "In"}, {"In", "GoOut", "Out"}},
       {"GoOut", "GoIn"},
       "In",
       {"GoOut"}},
      {"to the current state restarts it", {{"", "GoIn", "Idle"}}, {"GoIn"}, "Idle", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clips of 4 s make each step of 1 s exactly a quarter of normalized time.
    animator->states = {State("Idle", 4.0f), State("In", 4.0f), State("Out", 4.0f)};
    animator->transitions = c.transitions;
    // The scene is shared by all cases, so only the first one loads it; Play then restarts each
    // case.
    if (!scene.loaded()) scene.Load();
    animator->Play("Idle");
    Step(1.0f);

    for (const auto& t : c.triggers) animator->SetTrigger(t);
    Step(1.0f);
    EXPECT_EQ(animator->currentState(), c.expectedState);
    for (const auto& t : c.triggers) {
      const bool expected = std::find(c.stillSet.begin(), c.stillSet.end(), t) != c.stillSet.end();
      EXPECT_EQ(animator->IsTriggerSet(t), expected) << t;
      // Cleared by hand, because a trigger left set here could fire a transition of the next case.
      animator->ResetTrigger(t);
    }
    // A transition taken restarts the time before this update's second; one not taken runs on.
    const bool moved = c.stillSet.size() < c.triggers.size();
    // After a transition only this update's second counts, 1 of 4 s. Otherwise the second played
    // before it counts too, 2 of 4 s.
    EXPECT_FLOAT_EQ(animator->normalizedTime(), moved ? 0.25f : 0.5f);
  }
}

TEST_F(AnimationTest, TracksMoveTurnScaleAndFadeEasedBetweenKeys) {
  // Smoothstep at a quarter of the way between keys: 0.25^2 x (3 - 0.5) = 0.15625.
  struct Case {
    const char* name;
    AnimatedProperty property;
    bool loop;
    float seconds;
    float expected;
  };
  // Each key is a time and a value, so the value rises by 4 over 2 s. A quarter of the way gives 2
  // + 4 x 0.15625 = 2.625, three quarters 2 + 4 x 0.84375 = 5.375. In the looping case 5.5 s wraps
  // round the 4 s clip to 1.5 s, which is the quarter again.
  const std::vector<Keyframe> keys = {{1.0f, 2.0f}, {3.0f, 6.0f}};  // length 4 s
  const Case cases[] = {
      {"before the first key: the first value", AnimatedProperty::PositionX, false, 0.5f, 2.0f},
      {"on a key", AnimatedProperty::PositionY, false, 1.0f, 2.0f},
      {"a quarter between keys, eased", AnimatedProperty::Rotation, false, 1.5f, 2.625f},
      {"halfway", AnimatedProperty::Scale, false, 2.0f, 4.0f},
      {"three quarters, eased", AnimatedProperty::Alpha, false, 2.5f, 5.375f},
      {"after the last key: the last value", AnimatedProperty::PositionX, false, 3.5f, 6.0f},
      {"a holding clip keeps its last pose", AnimatedProperty::Scale, false, 9.0f, 6.0f},
      {"a looping clip wraps", AnimatedProperty::Rotation, true, 5.5f, 2.625f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimatorState s = State("Move", 4.0f, c.loop);
    s.clip.tracks = {{c.property, keys}};
    animator->states = {s};
    if (!scene.loaded()) scene.Load();
    animator->Play("Move");
    // A single step reaches the time, so the pose depends on the time alone and not on how many
    // updates led there.
    Step(c.seconds);

    switch (c.property) {
      case AnimatedProperty::PositionX:
        EXPECT_FLOAT_EQ(object->localPosition().x, c.expected);
        break;
      case AnimatedProperty::PositionY:
        EXPECT_FLOAT_EQ(object->localPosition().y, c.expected);
        break;
      case AnimatedProperty::Rotation:
        EXPECT_FLOAT_EQ(object->localRotation(), c.expected);
        break;
      case AnimatedProperty::Scale:
        EXPECT_FLOAT_EQ(object->localScale().x, c.expected);
        EXPECT_FLOAT_EQ(object->localScale().y, c.expected);
        break;
      case AnimatedProperty::Alpha:
        // One alpha track writes to all four components on the object, and the value passes
        // through unclamped: 5.375 is read back as it is.
        EXPECT_FLOAT_EQ(sprite->color.a, c.expected);
        EXPECT_FLOAT_EQ(image->color.a, c.expected);
        EXPECT_FLOAT_EQ(text->color.a, c.expected);
        EXPECT_FLOAT_EQ(worldText->color.a, c.expected);
        break;
    }
  }
}

TEST_F(AnimationTest, ATrackSetsOnlyItsOwnPartOfThePlacementAndColour) {
  // Each part starts with its own value, so a track that overwrote a neighbour, such as the z of
  // the position or of the scale, would show.
  object->SetLocalPosition({1.0f, 2.0f, 3.0f});
  object->SetLocalScale({1.0f, 1.0f, 7.0f});
  text->color = {0.2f, 0.4f, 0.6f, 1.0f};
  AnimatorState s = State("Pop", 1.0f);
  // A track with a single key holds that value at any time.
  s.clip.tracks = {{AnimatedProperty::PositionX, {{0.0f, 5.0f}}},
                   {AnimatedProperty::Scale, {{0.0f, 2.0f}}},
                   {AnimatedProperty::Alpha, {{0.0f, 0.5f}}}};
  animator->states = {s};
  scene.Load();
  Step(0.5f);

  EXPECT_EQ(object->localPosition(), (Vec3{5.0f, 2.0f, 3.0f}));
  EXPECT_EQ(object->localScale(), (Vec3{2.0f, 2.0f, 7.0f}));
  EXPECT_EQ(text->color, (Color{0.2f, 0.4f, 0.6f, 0.5f}));
}

TEST_F(AnimationTest, ClipEndsCountInNormalizedTimeAndCallTheEventOncePerEnd) {
  struct Case {
    const char* name;
    float length;
    bool loop;
    float speed;
    float step;
    int steps;
    float expectedNormalized;
    int expectedEnds;
  };
  // Normalized time is seconds x speed / length. One step of 1.5 s over a 0.5 s clip reaches 3.0
  // and crosses the ends at 1, 2 and 3, hence three calls. A holding clip also runs on past 1, but
  // ends only once. A clip of length 0 allows no such division: it goes to 1.0 at its first
  // update, even one of 0 s, and stays there. A negative speed does not play backwards.
  const Case cases[] = {
      {"a looping clip counts loops", 1.0f, true, 1.0f, 0.25f, 10, 2.5f, 2},
      {"one long step crosses several loops", 0.5f, true, 1.0f, 1.5f, 1, 3.0f, 3},
      {"speed scales the time", 1.0f, true, 2.0f, 0.25f, 5, 2.5f, 2},
      {"a holding clip counts past 1 and ends once", 1.0f, false, 1.0f, 0.5f, 5, 2.5f, 1},
      {"landing exactly on the end is an end", 1.0f, false, 1.0f, 0.5f, 2, 1.0f, 1},
      {"a negative speed holds still", 1.0f, true, -1.0f, 0.5f, 4, 0.0f, 0},
      {"a pose ends at its first update", 0.0f, false, 1.0f, 0.5f, 3, 1.0f, 1},
      {"a looping pose ends once too", 0.0f, true, 1.0f, 0.5f, 3, 1.0f, 1},
      {"a pose ends even in a zero-time update", 0.0f, false, 1.0f, 0.0f, 2, 1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ends = 0;
    AnimatorState s = State("Move", c.length, c.loop);
    s.speed = c.speed;
    // Holds a reference to this case's counter. The next case replaces the states before it steps,
    // so the old callback is not called once its counter is gone.
    s.clip.onEnd = [&ends] { ++ends; };
    animator->states = {s};
    if (!scene.loaded()) scene.Load();
    animator->Play("Move");
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 0.0f);

    Step(c.step, c.steps);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), c.expectedNormalized);
    EXPECT_EQ(ends, c.expectedEnds);
  }
}

TEST_F(AnimationTest, AClipEventMaySwitchItsOwnObjectOff) {
  // The room's leaving clip ends by switching the room off.
  int ends = 0;
  AnimatorState out = State("GoOut", 0.5f, /*loop=*/true);
  out.clip.onEnd = [&] {
    ++ends;
    object->SetActive(false);
  };
  animator->states = {State("Idle", 1.0f), out};
  animator->transitions = {{"", "GoOut", "GoOut"}};
  scene.Load();
  animator->SetTrigger("GoOut");

  Step(2.0f);  // four loops' worth in one step: the first end switches it off
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(object->activeSelf());
  // Switching off leaves the last state readable; the return to the entry state belongs to
  // switching on again.
  EXPECT_EQ(animator->currentState(), "GoOut");
  // An animator whose object is off must be passed over, so no further end is counted.
  Step(1.0f);
  EXPECT_EQ(ends, 1);
}

TEST_F(AnimationTest, AnimatorsSwitchedByAClipEventWaitForTheNextUpdate) {
  // Scene order: the fixture's object, then Second, then Third. The first one's event switches
  // Second off and Third on.
  SceneObject* objects[3] = {object, scene.CreateObject("Second"), scene.CreateObject("Third")};
  Animator* animators[3] = {animator, objects[1]->AddComponent<Animator>(),
                            objects[2]->AddComponent<Animator>()};
  AnimatorState first = State("Pop", 0.5f);
  first.clip.onEnd = [&] {
    objects[1]->SetActive(false);
    objects[2]->SetActive(true);
  };
  animators[0]->states = {first};
  animators[1]->states = {State("Idle", 1.0f)};
  animators[2]->states = {State("Idle", 1.0f)};
  // Third starts switched off, so it is not among the animators playing when the first update
  // begins.
  objects[2]->SetActive(false);
  scene.Load();

  // Exactly the length of Pop, so its event fires while the update is still going through the
  // animators. Second is off by the time its turn comes, and Third is not taken up halfway, so
  // both stay at 0.
  Step(0.5f);
  EXPECT_FLOAT_EQ(animators[1]->normalizedTime(), 0.0f);
  EXPECT_FLOAT_EQ(animators[2]->normalizedTime(), 0.0f);
  // Third now gets its first whole update: 0.5 s of a 1 s clip.
  Step(0.5f);
  EXPECT_FLOAT_EQ(animators[2]->normalizedTime(), 0.5f);
}

TEST_F(AnimationTest, SwitchingTheObjectOffAndOnRestartsInTheEntryState) {
  UseIdleAndPop();
  scene.Load();
  animator->SetTrigger("startHitting");
  Step(0.5f);
  // No transition uses this trigger, so updates alone would leave it set. Switching the object off
  // and on has to drop it along with the state and the time.
  animator->SetTrigger("MoveBoss");
  ASSERT_EQ(animator->currentState(), "Pop");

  object->SetActive(false);
  object->SetActive(true);
  EXPECT_EQ(animator->currentState(), "Idle");
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 0.0f);
  EXPECT_FALSE(animator->IsTriggerSet("MoveBoss"));
}

TEST(AnimationSystemTest, ChangesBetweenUpdatesReachTheNextUpdate) {
  // Most updates reuse the last list of active animators and the components they fade; each
  // change below must be seen at the next update all the same.
  struct World {
    // Each case gets a new world, so a list kept from one case cannot hide a missed change in
    // another. The system is declared after the scene it refers to.
    Scene scene{Services{}};
    AnimationSystem system{scene};
    SceneObject* object = scene.CreateObject("Hit Text");
    Animator* animator = object->AddComponent<Animator>();
    Text* text = object->AddComponent<Text>();
    Animator* second = nullptr;
    SpriteRenderer* sprite = nullptr;
  };
  // A one-second fade in; smoothstep(0.75) = 0.84375.
  const auto fadeIn = [] {
    AnimatorState s = State("Fade", 1.0f);
    // With keys at 0 and 1 on a 1 s clip the alpha is the eased time itself: at 0.5 s it is 0.25 x
    // (3 - 1) = 0.5.
    s.clip.tracks = {{AnimatedProperty::Alpha, {{0.0f, 0.0f}, {1.0f, 1.0f}}}};
    return s;
  };
  struct Case {
    const char* name;
    std::function<void(World&)> change;  // after a first update of 0.5 s, before one of 0.25 s
    std::function<void(World&)> expect;
    bool offAtFirst = false;  // the animator is switched off for the first update
  };
  // The time at the end tells what happened over the updates of 0.5 s and 0.25 s: 0.75 means the
  // animator played through, 0.25 that it started or restarted before the second one, and 0.5 that
  // the second one left it out.
  const Case cases[] = {
      {"an animator switched off is not advanced", [](World& w) { w.animator->SetEnabled(false); },
       [](World& w) {
         EXPECT_FLOAT_EQ(w.animator->normalizedTime(), 0.5f);
         EXPECT_FLOAT_EQ(w.text->color.a, 0.5f);
       }},
      {"one switched off for an update and on again restarts",
       [](World& w) {
         w.animator->SetEnabled(false);
         // This update passes while the animator is off and must not count: the 0.25 expected
         // comes from the later update alone.
         w.system.Update(0.25f);
         w.animator->SetEnabled(true);
       },
       [](World& w) { EXPECT_FLOAT_EQ(w.animator->normalizedTime(), 0.25f); }},
      {"one off until now plays", [](World& w) { w.animator->SetEnabled(true); },
       [](World& w) {
         EXPECT_FLOAT_EQ(w.animator->normalizedTime(), 0.25f);
         EXPECT_FLOAT_EQ(w.text->color.a, 0.15625f);  // smoothstep(0.25)
       },
       /*offAtFirst=*/true},
      {"its object switched off for an update and on again restarts",
       [](World& w) {
         w.object->SetActive(false);
         w.system.Update(0.25f);
         w.object->SetActive(true);
       },
       [](World& w) { EXPECT_FLOAT_EQ(w.animator->normalizedTime(), 0.25f); }},
      {"an animator added later plays",
       [&fadeIn](World& w) {
         w.second = w.scene.CreateObject("Second")->AddComponent<Animator>();
         w.second->states = {fadeIn()};
       },
       [](World& w) {
         EXPECT_FLOAT_EQ(w.second->normalizedTime(), 0.25f);
         EXPECT_FLOAT_EQ(w.animator->normalizedTime(), 0.75f);
       }},
      {"a component added later is faded",
       [](World& w) { w.sprite = w.object->AddComponent<SpriteRenderer>(); },
       [](World& w) { EXPECT_FLOAT_EQ(w.sprite->color.a, 0.84375f); }},
      {"a clip swapped plays its own keys at the time reached",
       [](World& w) {
         // Only the tracks change and the time reached is kept, so the falling keys are read at
         // 0.75: 1 - 0.84375 = 0.15625.
         w.animator->states[0].clip.tracks = {
             {AnimatedProperty::Alpha, {{0.0f, 1.0f}, {1.0f, 0.0f}}}};
       },
       [](World& w) { EXPECT_FLOAT_EQ(w.text->color.a, 1.0f - 0.84375f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.animator->states = {fadeIn()};
    if (c.offAtFirst) w.animator->SetEnabled(false);
    w.scene.Load();
    w.system.Update(0.5f);
    ASSERT_FLOAT_EQ(w.text->color.a, c.offAtFirst ? 1.0f : 0.5f);  // a text starts opaque

    c.change(w);
    w.system.Update(0.25f);
    c.expect(w);
  }
}

TEST_F(AnimationTest, NextFollowsANonLoopingClipButNotALoopingOne) {
  struct Case {
    const char* name;
    AnimatorState first;
    const char* expectedState;
  };
  const Case cases[] = {
      {"a non-looping clip moves on at its end", State("In", 0.5f, false, "Shown"), "Shown"},
      {"a looping clip ignores next", State("In", 0.5f, true, "Shown"), "In"},
      {"a pose moves on at its first update", State("In", 0.0f, false, "Shown"), "Shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimatorState shown = State("Shown", 1.0f);
    // At its start this track would put x at 0, which makes it visible if the state is posed too
    // early.
    shown.clip.tracks = {{AnimatedProperty::PositionX, {{0.0f, 0.0f}, {1.0f, 1.0f}}}};
    animator->states = {c.first, shown};
    if (!scene.loaded()) scene.Load();
    animator->Play("In");
    // Placed after Play, so that the 9 can only be lost to a pose written during the step below.
    object->SetLocalPosition({9.0f, 0.0f, 0.0f});

    Step(0.5f);
    EXPECT_EQ(animator->currentState(), c.expectedState);
    // A loop of 0.5 s stands at 1.0 after the step, while Shown was only just entered and is at 0.
    // The std::string makes this compare text; two char pointers would compare addresses.
    EXPECT_FLOAT_EQ(animator->normalizedTime(), c.expectedState == std::string("In") ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(object->localPosition().x, 9.0f);  // the next state plays from the next update
  }
}

TEST_F(AnimationTest, AMissingStateIsLoggedWithTheFixAndKeepsTheCurrentState) {
  struct Case {
    const char* name;
    std::function<void(Animator&)> act;
    const char* expectedInError;
  };
  const Case cases[] = {
      {"Play", [](Animator& a) { a.Play("Fade"); }, "Play names state 'Fade'"},
      {"a transition", [](Animator& a) { a.SetTrigger("GoFade"); },
       "the transition on trigger 'GoFade' names state 'Fade'"},
      {"next", [](Animator& a) { a.Play("Pop"); }, "the next of state 'Pop' names state 'Fade'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.errors.clear();
    // "Fade" is named by Pop's next, by the transition and by the Play case, but is not in the
    // list, so each way of reaching it fails.
    animator->states = {State("Idle", 4.0f), State("Pop", 0.25f, false, "Fade")};
    animator->transitions = {{"", "GoFade", "Fade"}};
    if (!scene.loaded()) scene.Load();
    animator->Play("Idle");

    c.act(*animator);
    // Read after the action, because in the last case Play has already moved to Pop, and Pop is
    // then the state to keep.
    const std::string stateBefore = animator->currentState();
    // Longer than Pop's 0.25 s, so one step passes its end and tries the next state.
    Step(0.5f);
    EXPECT_EQ(animator->currentState(), stateBefore);
    // A transition that fails still uses up its trigger; otherwise it would fail, and be logged,
    // at each update.
    EXPECT_FALSE(animator->IsTriggerSet("GoFade"));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find(c.expectedInError), std::string::npos) << log.errors[0];
    EXPECT_NE(log.errors[0].find("animator on 'HitText'"), std::string::npos);
    // The message lists the states that do exist, in their order, so a misspelt name can be
    // spotted from the log alone.
    EXPECT_NE(log.errors[0].find("its states: 'Idle', 'Pop'"), std::string::npos);
    // Pop is by now well past its end and must not try its missing next a second time.
    Step(0.5f);
    EXPECT_EQ(log.errors.size(), 1u);  // logged once, not every frame
  }
}

}  // namespace
}  // namespace rotunda
