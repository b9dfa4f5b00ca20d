// Animation: an animator per object with named states, each playing a clip that moves, turns,
// scales or fades its object; named triggers move between states. The engine's animation system
// advances every active animator once per frame, after the timed routines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/scene.h"

namespace rotunda {

// One animated property of the animator's object.
enum class AnimatedProperty {
  PositionX,  // local position, world units
  PositionY,
  Rotation,  // local z rotation, degrees
  Scale,     // uniform local scale (x and y)
  Alpha,     // opacity of the object's sprite renderer, image, text or world text, 0..1
};

struct Keyframe {
  float time = 0.0f;  // seconds from the clip's start
  float value = 0.0f;
};

struct AnimationTrack {
  AnimatedProperty property = AnimatedProperty::Alpha;
  std::vector<Keyframe> keys;  // in time order; values between keys are eased in and out
};

struct AnimationClip {
  float length = 1.0f;  // seconds; 0 is a one-frame pose
  bool loop = false;
  std::vector<AnimationTrack> tracks;
  // Clip event: called each time the clip reaches its end (each loop for a looping clip).
  std::function<void()> onEnd;
};

struct AnimatorState {
  std::string name;
  AnimationClip clip;
  float speed = 1.0f;  // playback rate
  // The state that follows when a non-looping clip ends; empty holds the last pose.
  std::string next;
};

// Taken when `trigger` is set while the current state is `from` (empty: any state).
struct AnimatorTransition {
  std::string from;
  std::string trigger;
  std::string to;
};

class Animator : public Component {
 public:
  std::vector<AnimatorState> states;  // the first is the entry state
  std::vector<AnimatorTransition> transitions;

  // A trigger stays set until a transition consumes it at the next animator update.
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  // Jumps to a state at its start.
  void Play(std::string_view state);

  const std::string& currentState() const;
  // Loops of the current state's clip elapsed, plus the fraction of the current loop. A
  // non-looping clip keeps counting past 1 while it holds its last pose.
  float normalizedTime() const;

  // Engine side.
  void OnEnable() override;
  int stateIndex_ = 0;
  float stateTime_ = 0.0f;  // seconds in the current state
  std::vector<std::string> triggers_;
};

}  // namespace rotunda
