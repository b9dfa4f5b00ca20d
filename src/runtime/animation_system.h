// The animation system: advances every active animator once per frame, after the timed routines,
// and applies its current clip to the object. The Animator's own operations are defined beside it.
//
//   [x] triggers consumed at the next update (one transition per update, first match wins)
//   [x] position, rotation, uniform scale and alpha tracks, smoothstep between keys
//   [x] looping clips, `next` after a non-looping clip, clip events once per end
//   [x] clip events that switch objects off, the animator's own included
//   [ ] blending or cross-fades between states (a transition cuts at once)
//   [ ] reverse playback (a negative speed holds the state still)
//   [ ] events inside a clip (only at its end)
//
// One update of one animator, in this order:
//   1. take the first transition from the current state (or from any) whose trigger is set;
//   2. advance the state's time by frameSeconds x speed;
//   3. apply every track at that time;
//   4. for each end crossed, call the clip's onEnd; then a non-looping clip moves to `next`.
//
// Normalized time (Animator::normalizedTime): state seconds / clip length, so loops elapsed plus
// the fraction; a non-looping clip that holds counts past 1. A pose (a clip of length 0) reads 0
// on entry and 1 once an update has shown it; its end is reached once, at that first update,
// looping or not.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/animation.h"
#include "runtime/drawing.h"
#include "runtime/scene.h"
#include "runtime/ui.h"

namespace rotunda {

class AnimationSystem {
 public:
  explicit AnimationSystem(Scene& scene);

  // Advances every animator that is active and enabled when the call begins, in scene order. One
  // switched on by a clip event during the call starts in the next one.
  void Update(float frameSeconds);

 private:
  // An animator and the components on its object that an Alpha track fades.
  struct Target {
    Animator* animator = nullptr;      // not owned; the scene owns every component
    SpriteRenderer* sprite = nullptr;  // not owned; null when the object has none
    Image* image = nullptr;            // not owned
    Text* text = nullptr;              // not owned
    WorldText* worldText = nullptr;    // not owned
  };

  void RefreshTargets();
  static void Advance(const Target& target, float frameSeconds);

  Scene& scene_;  // not owned; outlives the system
  bool cached_ = false;
  std::uint64_t cachedVersion_ = 0;  // scene.structureVersion() when targets_ was built
  std::vector<Target> targets_;      // every animator, active or not, in scene order
  std::vector<Target> frameList_;    // the active ones at the start of an update; reused
  // scene.activityVersion() when frameList_ was made; none yet at first
  std::optional<std::uint64_t> frameListVersion_;
};

}  // namespace rotunda
