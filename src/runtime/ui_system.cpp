#include "runtime/ui_system.h"

#include <cstdlib>
#include <vector>

#include "runtime/frame_input.h"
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

void SetPressed(Component& pressable, bool pressed) {
  if (auto* button = dynamic_cast<Button*>(&pressable)) {
    button->pressed = pressed;
  } else {
    static_cast<Toggle&>(pressable).pressed = pressed;
  }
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

bool IsAncestorOf(const SceneObject& ancestor, const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->parent())
    if (o == &ancestor) return true;
  return false;
}

ScrollArea* ScrollAreaOf(const SceneObject& object) {
  auto* area = object.GetComponent<ScrollArea>();
  return area && area->isActiveAndEnabled() ? area : nullptr;
}

struct Entry {
  const SceneObject* object;
  const SceneObject* canvas;
};

// Every widget that can take a press, bottom first: those drawn from the topmost open panel on.
std::vector<Entry> PressableOrder(const Scene& scene) {
  std::vector<Entry> entries;
  std::size_t floor = 0;
  const CanvasOrder order = CanvasesInDrawOrder(scene);
  for (const auto* side : {&order.underWorld, &order.overWorld}) {
    for (const Canvas* canvas : *side) {
      for (const SceneObject* object : WidgetObjectsInDrawOrder(*canvas)) {
        if (OpenOverlayAt(*object)) floor = entries.size();
        entries.push_back({object, canvas->gameObject()});
      }
    }
  }
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(floor));
  return entries;
}

struct Hit {
  const Entry* caught = nullptr;  // the topmost catcher under the point
  ScrollArea* area = nullptr;     // the topmost scroll area under it, not covered by a catcher
  bool covered = false;           // an open panel lies under everything that can take presses
};

Hit HitAt(const std::vector<Entry>& entries, Vec2 p, bool belowPanel) {
  Hit hit;
  hit.covered = belowPanel;
  for (const Entry& e : entries) {
    if (Catches(*e.object, p)) {
      hit.caught = &e;
      // A catcher inside the area (its cells) still lets the area drag.
      if (hit.area && !IsAncestorOf(*hit.area->gameObject(), *e.object)) hit.area = nullptr;
    }
    if (ScrollArea* area = ScrollAreaOf(*e.object); area && LayoutRect(*e.object).Contains(p))
      hit.area = area;
  }
  return hit;
}

bool AnyOverlayOpen(const std::vector<Entry>& entries) {
  return !entries.empty() && OpenOverlayAt(*entries.front().object);
}

}  // namespace

UiSystem::UiSystem(Scene& scene, FrameInput& input) : scene_(scene), input_(input) {}

void UiSystem::DispatchPress() {
  lastPressed_ = nullptr;
  const Vec2 p = input_.PointerPosition();
  if (input_.upBeforeDown()) Up(p);
  if (input_.wentDown()) Down(input_.downPosition());
  if (input_.held()) Drag(p);
  if (input_.wentUp() && !input_.upBeforeDown()) Up(p);
  if (input_.wheel() != 0.0f) Wheel(p, input_.wheel());
}

void UiSystem::Down(Vec2 p) {
  ShowHeld(false);
  held_ = nullptr;
  dragArea_ = nullptr;
  dragging_ = false;
  lastPointer_ = p;
  const std::vector<Entry> entries = PressableOrder(scene_);
  const Hit hit = HitAt(entries, p, AnyOverlayOpen(entries));
  if (hit.caught || hit.covered) input_.TakeByUi();
  dragArea_ = hit.area;
  if (!hit.caught) return;
  held_ = HandlerOf(*hit.caught->object, *hit.caught->canvas);
  ShowHeld(true);
}

void UiSystem::Drag(Vec2 p) {
  const Vec2 moved{p.x - input_.downPosition().x, p.y - input_.downPosition().y};
  if (dragArea_ && !dragging_ &&
      (std::abs(moved.x) > kDragThreshold || std::abs(moved.y) > kDragThreshold)) {
    // The press becomes the area's drag: its control no longer acts.
    dragging_ = true;
    ShowHeld(false);
    held_ = nullptr;
    lastPointer_ = input_.downPosition();  // the content follows the finger from where it went down
  }
  if (dragging_ && dragArea_ && dragArea_->isActiveAndEnabled() && p.y != lastPointer_.y)
    dragArea_->onScroll.Invoke(p.y - lastPointer_.y);
  lastPointer_ = p;
  // A held control shows pressed only while the pointer is on it.
  if (held_) ShowHeld(OnTopAt(held_, p));
}

bool UiSystem::OnTopAt(const Component* control, Vec2 p) const {
  const std::vector<Entry> entries = PressableOrder(scene_);
  const Hit hit = HitAt(entries, p, false);
  return hit.caught && HandlerOf(*hit.caught->object, *hit.caught->canvas) == control;
}

void UiSystem::Up(Vec2 p) {
  Component* control = held_;
  ShowHeld(false);
  held_ = nullptr;
  dragArea_ = nullptr;
  dragging_ = false;
  if (!control || !control->isActiveAndEnabled() || !Interactable(*control)) return;
  // Released off it (slid away), or a panel opened meanwhile covers it: no press.
  if (!OnTopAt(control, p)) return;
  lastPressed_ = control;
  if (auto* button = dynamic_cast<Button*>(control)) {
    button->onClick.Invoke();
  } else {
    auto& toggle = static_cast<Toggle&>(*control);
    toggle.SetIsOn(!toggle.isOn());
  }
}

void UiSystem::Wheel(Vec2 p, float notches) {
  const std::vector<Entry> entries = PressableOrder(scene_);
  const Hit hit = HitAt(entries, p, false);
  // A notch away from the player shows what lies above: the content moves down.
  if (hit.area) hit.area->onScroll.Invoke(-notches * kWheelPixels);
}

void UiSystem::ShowHeld(bool pressed) {
  if (held_) SetPressed(*held_, pressed);
}

}  // namespace rotunda
