// One frame of the engine, in the order the game relies on:
//   begin (time, the frame's component list, pending Starts) → UI presses → 0..n fixed steps of
//   0.02 s (FixedUpdate, physics step, contact calls) → Update → due routines and delayed calls →
//   animation → end-of-frame hooks (the preference commit). Drawing is the caller's, afterwards.
#pragma once

#include <functional>
#include <vector>

namespace rotunda {

class AnimationSystem;
class FrameInput;
class PhysicsStepper;
class Scene;
class UiSystem;

struct FrameSystems {
  Scene* scene = nullptr;                // not owned; required
  FrameInput* input = nullptr;           // not owned; optional
  UiSystem* ui = nullptr;                // not owned; optional
  PhysicsStepper* physics = nullptr;     // not owned; optional
  AnimationSystem* animation = nullptr;  // not owned; optional
};

class FrameLoop {
 public:
  explicit FrameLoop(FrameSystems systems) : systems_(systems) {}

  // Called after every frame, in the order added.
  void AddEndOfFrame(std::function<void()> hook) { endOfFrame_.push_back(std::move(hook)); }

  // Runs one frame of `seconds` of game time. The input must hold this frame's pointer events.
  void RunFrame(float seconds);
  int fixedStepsRun() const { return fixedStepsRun_; }  // in the last frame

 private:
  FrameSystems systems_;
  std::vector<std::function<void()>> endOfFrame_;
  int fixedStepsRun_ = 0;
};

}  // namespace rotunda
