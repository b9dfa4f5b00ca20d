/*
 * Runs one frame in a fixed order, ending with the end-of-frame hooks; UI, physics and animation
 * may be absent, the scene may not.
 */
#include "engine/frame_loop.h"

#include "engine/animation_system.h"
#include "engine/physics_world.h"
#include "engine/ui_system.h"
#include "platform/scene.h"

namespace rotunda {

void FrameLoop::RunFrame(float seconds) {
  Scene& scene = *systems_.scene;
  scene.BeginFrame(seconds);
  if (systems_.ui) systems_.ui->DispatchPress();
  fixedStepsRun_ = 0;
  // Ends once the scene reports no step due, so a frame may run none or several.
  while (scene.FixedStepsDue() > 0) {
    scene.RunFixedUpdate();
    if (systems_.physics) systems_.physics->Step(Scene::kFixedDeltaTime);
    ++fixedStepsRun_;
  }
  scene.RunUpdate();
  scene.RunRoutines();
  if (systems_.animation) systems_.animation->Update(seconds);
  for (auto& hook : endOfFrame_) hook();
}

}  // namespace rotunda
