// The pointer input of one frame, filled by the window's events, the bot or a tap script.
#pragma once

#include "platform/input.h"

namespace rotunda {

class FrameInput : public Input {
 public:
  // Forgets the last frame's presses and wheel; the position and a held pointer stay. A tap's
  // release (see Tap) happens here, at the start of the frame after its press.
  void BeginFrame() {
    wentDown_ = wentUp_ = upBeforeDown_ = takenByUi_ = false;
    wheel_ = 0.0f;
    if (releaseNextFrame_) {
      releaseNextFrame_ = false;
      PointerUp(position_);
    }
  }
  // A pointer-down at `logical` (canvas pixels, origin bottom-left, y up).
  void PointerDown(Vec2 logical) {
    wentDown_ = held_ = true;
    position_ = downPosition_ = logical;
  }
  void PointerMoved(Vec2 logical) { position_ = logical; }
  void PointerUp(Vec2 logical) {
    if (!held_) return;
    held_ = false;
    wentUp_ = true;
    upBeforeDown_ = !wentDown_;
    position_ = logical;
  }
  // A press at `logical` now and its release at the start of the next frame, as a quick finger
  // makes it: what the bot and tap scripts play.
  void Tap(Vec2 logical) {
    if (held_ && !wentDown_) PointerUp(position_);
    PointerDown(logical);
    releaseNextFrame_ = true;
  }
  // Wheel or two-finger scroll this frame, in notches; positive is a turn away from the player
  // (SDL's sign), which shows what lies above.
  void Wheel(float notches) { wheel_ += notches; }
  // The interface took this frame's pointer-down: the game no longer sees it.
  void TakeByUi() { takenByUi_ = true; }

  bool PointerWentDown() const override { return wentDown_ && !takenByUi_; }
  Vec2 PointerPosition() const override { return position_; }

  // What a frame gathered, so that a replay can keep it and put it back in a later run.
  struct Gathered {
    bool wentDown = false;
    bool wentUp = false;
    bool upBeforeDown = false;
    bool held = false;
    float wheel = 0.0f;
    Vec2 position;
    Vec2 downPosition;
  };
  Gathered gathered() const {
    return {wentDown_, wentUp_, upBeforeDown_, held_, wheel_, position_, downPosition_};
  }
  // In place of this frame's events; a tap's pending release is in the next frame's events.
  void Restore(const Gathered& g) {
    wentDown_ = g.wentDown;
    wentUp_ = g.wentUp;
    upBeforeDown_ = g.upBeforeDown;
    held_ = g.held;
    wheel_ = g.wheel;
    position_ = g.position;
    downPosition_ = g.downPosition;
    takenByUi_ = releaseNextFrame_ = false;
  }

  // The raw events, for the interface.
  bool wentDown() const { return wentDown_; }
  bool wentUp() const { return wentUp_; }
  // Both this frame, the release first (a new press right after a release).
  bool upBeforeDown() const { return upBeforeDown_; }
  bool held() const { return held_; }
  Vec2 downPosition() const { return downPosition_; }
  float wheel() const { return wheel_; }

 private:
  bool wentDown_ = false;
  bool wentUp_ = false;
  bool upBeforeDown_ = false;
  bool held_ = false;
  bool takenByUi_ = false;
  bool releaseNextFrame_ = false;
  float wheel_ = 0.0f;
  Vec2 position_;
  Vec2 downPosition_;
};

}  // namespace rotunda
