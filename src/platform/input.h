// Pointer input: the primary pointer is the left mouse button or the first touch.
#pragma once

#include "platform/vector.h"

namespace rotunda {

class Input {
 public:
  virtual ~Input() = default;
  // Whether the primary pointer went down in this frame and the interface did not take it: a
  // pointer-down on a control, or anywhere while a panel is open, is the interface's alone.
  virtual bool PointerWentDown() const = 0;
  // Where it went down (or is), in logical canvas pixels: origin bottom-left, 720 x 1280, y up.
  virtual Vec2 PointerPosition() const = 0;
};

}  // namespace rotunda
