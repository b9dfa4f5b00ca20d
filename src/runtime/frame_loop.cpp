/*
 * Drives one frame by calling the scene, and whichever optional systems are present, in a fixed
 * order.
 */
#include "runtime/frame_loop.h"

#include "runtime/animation_system.h"
#include "runtime/physics.h"
#include "runtime/scene.h"
#include "runtime/ui_system.h"

namespace rotunda {

void FrameLoop::RunFrame(float seconds) {
  Scene& scene = *systems_.scene;
  scene.BeginFrame(seconds);
  if (systems_.ui) systems_.ui->DispatchPress();
  fixedStepsRun_ = 0;
  while (scene.FixedStepsDue() > 0) {
    scene.RunFixedUpdate();
    if (systems_.physics) systems_.physics->Step(Scene::kFixedDeltaTime);
    ++fixedStepsRun_;
  }
  scene.RunUpdate();
  scene.RunRoutines();
  if (systems_.animation) systems_.animation->Update(seconds);
  // A hook must not call AddEndOfFrame on this loop: growing the vector can invalidate the
  // iteration.
  for (auto& hook : endOfFrame_) hook();
}

}  // namespace rotunda
