// Presses on UI widgets. A pointer-down goes to the topmost pressable Button or Toggle under it,
// which shows pressed while held; it acts when the pointer is released inside it, as phone
// interfaces do. A press that moves inside a ScrollArea becomes a drag of it instead.
//
// [x] topmost = drawn last (WidgetObjectsInDrawOrder): canvases under the world, then over it
//     (sortingOrder, then scene order); within a canvas, scene order with open panels on top
// [x] an open Overlay takes every press meant for what lies under it, on every canvas drawn
//     before it, wherever the press lands; only its own controls (and what is drawn above) act
// [x] an active Image with raycastTarget drawn above a button blocks it; one on a button's own
//     object or below it in the hierarchy passes the press to that button
// [x] the game does not see a pointer-down that the interface took (FrameInput::TakeByUi)
// [x] drags and the wheel scroll the ScrollArea under the pointer
// [ ] hover and long-press; multi-touch (one pointer)
#pragma once

#include "platform/vector.h"

namespace rotunda {

class Component;
class FrameInput;
class Scene;
class ScrollArea;

class UiSystem {
 public:
  // Pixels a press may move before it becomes a drag of a ScrollArea.
  static constexpr float kDragThreshold = 14.0f;
  // Pixels one wheel notch scrolls.
  static constexpr float kWheelPixels = 80.0f;

  UiSystem(Scene& scene, FrameInput& input);  // both not owned; they outlive the system

  // This frame's pointer events, in the order they happened: a press, its drag, its release.
  void DispatchPress();
  // The Button or Toggle that acted this frame (released inside); null when none did.
  Component* lastPressed() const { return lastPressed_; }
  // The Button or Toggle held down now; null when none is.
  Component* held() const { return held_; }

 private:
  void Down(Vec2 p);
  void Drag(Vec2 p);
  void Up(Vec2 p);
  void Wheel(Vec2 p, float notches);
  void ShowHeld(bool pressed);
  // Whether a press at p would reach `control` now.
  bool OnTopAt(const Component* control, Vec2 p) const;

  Scene& scene_;
  FrameInput& input_;
  Component* lastPressed_ = nullptr;  // not owned
  Component* held_ = nullptr;         // not owned; the press's control, until its release
  ScrollArea* dragArea_ = nullptr;    // not owned; where the press began, if it may drag
  bool dragging_ = false;
  Vec2 lastPointer_;
};

}  // namespace rotunda
