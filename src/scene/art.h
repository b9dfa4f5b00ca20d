// The procedural art of the demo room: every picture is drawn by our own code the first time it
// is shown. Flat vector shapes with soft shading.
#pragma once

#include "platform/painter.h"

namespace rotunda {

// Adds "background", "floor", "wall0".."wall3", "door", "character" and "button".
void AddDemoPictures(PictureLibrary& pictures);

}  // namespace rotunda
