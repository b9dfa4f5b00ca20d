#include "runtime/ui_system.h"

#include "platform/input.h"
#include "runtime/scene.h"
#include "runtime/ui.h"
#include "runtime/ui_layout.h"

namespace rotunda {
namespace {

// The object's Button, else its Toggle, when switched on; null otherwise.
Component* PressableOf(const SceneObject& object) {
  if (auto* button = object.GetComponent<Button>(); button && button->isActiveAndEnabled())
    return button;
  if (auto* toggle = object.GetComponent<Toggle>(); toggle && toggle->isActiveAndEnabled())
    return toggle;
  return nullptr;
}

bool Interactable(const Component& pressable) {
  if (const auto* button = dynamic_cast<const Button*>(&pressable)) return button->interactable;
  return static_cast<const Toggle&>(pressable).interactable;
}

bool BlocksPointer(const SceneObject& object) {
  const auto* image = object.GetComponent<Image>();
  return image && image->isActiveAndEnabled() && image->raycastTarget;
}

// Whether the object catches a pointer-down at p: an interactable pressable or a raycast target
// whose rectangle holds the point.
bool Catches(const SceneObject& object, Vec2 p) {
  const Component* pressable = PressableOf(object);
  const bool catches = (pressable && Interactable(*pressable)) || BlocksPointer(object);
  return catches && LayoutRect(object).Contains(p);
}

// The pressable that handles a press caught by `object`: its own, else the nearest ancestor's
// within the canvas. A non-interactable one swallows the press.
Component* HandlerOf(const SceneObject& object, const SceneObject& canvasObject) {
  for (const SceneObject* o = &object; o; o = o->parent()) {
    if (Component* pressable = PressableOf(*o))
      return Interactable(*pressable) ? pressable : nullptr;
    if (o == &canvasObject) break;
  }
  return nullptr;
}

void Press(Component& pressable) {
  if (auto* button = dynamic_cast<Button*>(&pressable)) {
    button->onClick.Invoke();
  } else {
    auto& toggle = static_cast<Toggle&>(pressable);
    toggle.SetIsOn(!toggle.isOn());
  }
}

}  // namespace

UiSystem::UiSystem(Scene& scene, const Input& input) : scene_(scene), input_(input) {}

void UiSystem::DispatchPress() {
  lastPressed_ = nullptr;
  if (!input_.PointerWentDown()) return;
  const Vec2 p = input_.PointerPosition();

  // The last catcher in draw order is the topmost.
  const SceneObject* caught = nullptr;
  const SceneObject* caughtCanvas = nullptr;
  const CanvasOrder order = CanvasesInDrawOrder(scene_);
  for (const auto* side : {&order.underWorld, &order.overWorld}) {
    for (const Canvas* canvas : *side) {
      for (const SceneObject* object : WidgetObjectsInDrawOrder(*canvas)) {
        if (!Catches(*object, p)) continue;
        caught = object;
        caughtCanvas = canvas->gameObject();
      }
    }
  }
  if (!caught) return;
  lastPressed_ = HandlerOf(*caught, *caughtCanvas);
  if (lastPressed_) Press(*lastPressed_);
}

}  // namespace rotunda
