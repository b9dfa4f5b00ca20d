// Presses on UI widgets: a pointer-down goes to the topmost pressable Button or Toggle under it.
//
// [x] topmost = drawn last: canvases under the world, then over it (sortingOrder, then scene
//     order), widgets in scene order within a canvas
// [x] an active Image with raycastTarget drawn above a button blocks it (modal backdrops); one on
//     a button's own object or below it in the hierarchy passes the press to that button
// [ ] hover, drag, release or long-press events; only the press
#pragma once

namespace rotunda {

class Component;
class Input;
class Scene;

class UiSystem {
 public:
  UiSystem(Scene& scene, const Input& input);  // both not owned; they outlive the system

  // When the pointer went down this frame: Button → onClick.Invoke(), Toggle → SetIsOn(!isOn()).
  void DispatchPress();
  // The Button or Toggle that got this frame's press; null when none did.
  Component* lastPressed() const { return lastPressed_; }

 private:
  Scene& scene_;
  const Input& input_;
  Component* lastPressed_ = nullptr;  // not owned
};

}  // namespace rotunda
