// The pointer input of one frame, filled by the window's events, the bot or a tap script.
#pragma once

#include "platform/input.h"

namespace rotunda {

class FrameInput : public Input {
 public:
  // Forgets the last frame's pointer-down; the position stays.
  void BeginFrame() { wentDown_ = false; }
  // A pointer-down at `logical` (canvas pixels, origin bottom-left, y up).
  void PointerDown(Vec2 logical) {
    wentDown_ = true;
    position_ = logical;
  }
  void PointerMoved(Vec2 logical) { position_ = logical; }

  bool PointerWentDown() const override { return wentDown_; }
  Vec2 PointerPosition() const override { return position_; }

 private:
  bool wentDown_ = false;
  Vec2 position_;
};

}  // namespace rotunda
