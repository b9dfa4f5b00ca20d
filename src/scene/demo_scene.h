// The demo scene shown until the game lands: a turning ring with a door, and a character at the
// centre that a tap launches.
#pragma once

#include "platform/painter.h"
#include "platform/scene.h"

namespace rotunda {

void BuildDemoScene(Scene& scene, PictureLibrary& pictures);

}  // namespace rotunda
