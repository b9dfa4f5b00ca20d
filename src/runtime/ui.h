// UI widgets. They live below an object carrying a Canvas and are placed by a RectTransform.
// Canvas coordinates are logical pixels, 720 x 1280, origin bottom-left, y up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/color.h"
#include "platform/events.h"
#include "platform/vector.h"
#include "runtime/scene.h"

namespace rotunda {

// The root of an interface. Drawn over the world when planeDistance is smaller than the camera's
// distance to the world (10), under it otherwise.
class Canvas : public Component {
 public:
  float planeDistance = 100.0f;
  int sortingOrder = 0;  // among canvases on the same side of the world, higher draws later
};

// Placement in the parent's rectangle (the canvas for a top widget). Anchors are fractions of the
// parent rectangle; with both anchors equal the widget has sizeDelta as its size, placed with its
// pivot at the anchor plus anchoredPosition. The object's local scale and local position are
// applied on top (animations move and scale widgets through them).
class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;           // pixels
  Vec2 sizeDelta{100.0f, 100.0f};  // pixels, added to the anchors' span
};

enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Component {
 public:
  std::string sprite;   // a picture's name; empty draws a plain rectangle of `color`
  Color color;          // multiplies the picture
  bool filled = false;  // when true only `fillAmount` of the picture is drawn
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1.0f;      // 0..1
  bool raycastTarget = false;   // blocks presses to buttons beneath it
  bool preserveAspect = false;  // fits the picture inside the rectangle, centred, unstretched
};

enum class TextAlignment { Left, Center, Right };

class Text : public Component {
 public:
  std::string text;
  float fontSize = 40.0f;  // pixels
  Color color{0.1f, 0.1f, 0.1f, 1.0f};
  bool bold = false;
  TextAlignment alignment = TextAlignment::Center;
};

// A panel over the screen. While it is open (active and enabled) the interface draws it above
// every widget that is not part of it, dims all that lies beneath and keeps every press from it,
// whatever the order the scene built things in; panels stack in the order they opened.
class Overlay : public Component {
 public:
  float dim = 0.6f;  // opacity of the black laid over what lies beneath; 0 for none

  void OnEnable() override { openedAt_ = scene().activityVersion(); }
  // When it last opened; a later panel covers an earlier one.
  std::uint64_t openedAt() const { return openedAt_; }

 private:
  std::uint64_t openedAt_ = 0;
};

// A region whose content is dragged or wheeled. A press that moves more than a few pixels inside
// it is a drag, and the control it began on is not pressed.
class ScrollArea : public Component {
 public:
  // Pixels the content moves up: a drag upwards, or the wheel turned towards the player.
  Event<float> onScroll;
};

// A press on the topmost interactable button under the pointer shows it pressed; its release
// inside the button calls its onClick listeners.
class Button : public Component {
 public:
  bool interactable = true;  // the pressable flag
  Action onClick;
  bool pressed = false;  // held under the pointer; set by the interface, drawn darker
};

class Toggle : public Component {
 public:
  bool interactable = true;
  bool pressed = false;  // as Button's
  Event<bool> onValueChanged;
  SceneObject* graphic = nullptr;  // shown while on (a check mark); not owned

  bool isOn() const { return isOn_; }
  // Changes the state and, when it changed, calls onValueChanged with the new state.
  void SetIsOn(bool value) {
    if (value == isOn_) return;
    SetIsOnWithoutNotify(value);
    onValueChanged.Invoke(value);
  }
  void SetIsOnWithoutNotify(bool value) {
    isOn_ = value;
    if (graphic) graphic->SetActive(value);
  }

 private:
  bool isOn_ = true;
};

// Text placed in the world at its object's placement (the floating hit text).
class WorldText : public Component {
 public:
  std::string text;
  float fontSize = 0.6f;  // world units of line height
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  bool bold = true;
  int sortingOrder = 10;
};

}  // namespace rotunda
