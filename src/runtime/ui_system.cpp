#include "runtime/ui_system.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "runtime/drawing.h"
#include "runtime/frame_input.h"
#include "runtime/scene.h"
#include "runtime/ui.h"
#include "runtime/ui_layout.h"

namespace rotunda {
namespace {

template <class T>
T* Switched(T* component) {
  return component && component->isActiveAndEnabled() ? component : nullptr;
}

bool IsAncestorOf(const SceneObject& ancestor, const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->parent())
    if (o == &ancestor) return true;
  return false;
}

bool IsCanvas(Component* c) { return dynamic_cast<Canvas*>(c) != nullptr; }

// The parts of a node, as bits.
enum Kind : std::uint8_t {
  kCanvas = 1 << 0,
  kRect = 1 << 1,
  kOverlay = 1 << 2,
  kButton = 1 << 3,
  kToggle = 1 << 4,
  kImage = 1 << 5,
  kArea = 1 << 6,
};

std::uint8_t KindsOf(Component* c) {
  std::uint8_t kinds = 0;
  if (dynamic_cast<Canvas*>(c)) kinds |= kCanvas;
  if (dynamic_cast<RectTransform*>(c)) kinds |= kRect;
  if (dynamic_cast<Overlay*>(c)) kinds |= kOverlay;
  if (dynamic_cast<Button*>(c)) kinds |= kButton;
  if (dynamic_cast<Toggle*>(c)) kinds |= kToggle;
  if (dynamic_cast<Image*>(c)) kinds |= kImage;
  if (dynamic_cast<ScrollArea*>(c)) kinds |= kArea;
  return kinds;
}

}  // namespace

UiSystem::UiSystem(Scene& scene, FrameInput& input) : scene_(scene), input_(input) {}

Component* UiSystem::held() const {
  if (held_.button) return held_.button;
  return held_.toggle;
}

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
  held_ = {};
  dragArea_ = nullptr;
  dragging_ = false;
  lastPointer_ = p;
  const Hit hit = HitAt(p);
  if (hit.caught || order_.covered) input_.TakeByUi();
  dragArea_ = hit.area;
  if (!hit.caught) return;
  held_ = HandlerOf(hit.caught->node);
  ShowHeld(true);
}

void UiSystem::Drag(Vec2 p) {
  const Vec2 moved{p.x - input_.downPosition().x, p.y - input_.downPosition().y};
  if (dragArea_ && !dragging_ &&
      (std::abs(moved.x) > kDragThreshold || std::abs(moved.y) > kDragThreshold)) {
    // The press becomes the area's drag: its control no longer acts.
    dragging_ = true;
    ShowHeld(false);
    held_ = {};
    lastPointer_ = input_.downPosition();  // the content follows the finger from where it went down
  }
  if (dragging_ && dragArea_ && dragArea_->isActiveAndEnabled() && p.y != lastPointer_.y)
    dragArea_->onScroll.Invoke(p.y - lastPointer_.y);
  lastPointer_ = p;
  // A held control shows pressed only while the pointer is on it.
  if (Component* control = held()) ShowHeld(OnTopAt(control, p));
}

bool UiSystem::OnTopAt(const Component* control, Vec2 p) {
  const Hit hit = HitAt(p);
  if (!hit.caught) return false;
  const Pressable handler = HandlerOf(hit.caught->node);
  return (handler.button && handler.button == control) ||
         (handler.toggle && handler.toggle == control);
}

void UiSystem::Up(Vec2 p) {
  const Pressable control = held_;
  ShowHeld(false);
  held_ = {};
  dragArea_ = nullptr;
  dragging_ = false;
  Component* component = control.button ? static_cast<Component*>(control.button) : control.toggle;
  if (!component || !component->isActiveAndEnabled()) return;
  if (!(control.button ? control.button->interactable : control.toggle->interactable)) return;
  // Released off it (slid away), or a panel opened meanwhile covers it: no press.
  if (!OnTopAt(component, p)) return;
  lastPressed_ = component;
  if (control.button) {
    control.button->onClick.Invoke();
  } else {
    control.toggle->SetIsOn(!control.toggle->isOn());
  }
}

void UiSystem::Wheel(Vec2 p, float notches) {
  const Hit hit = HitAt(p);
  // A notch away from the player shows what lies above: the content moves down.
  if (hit.area) hit.area->onScroll.Invoke(-notches * kWheelPixels);
}

void UiSystem::ShowHeld(bool pressed) {
  if (held_.button) held_.button->pressed = pressed;
  if (held_.toggle) held_.toggle->pressed = pressed;
}

// --- The kept order ---------------------------------------------------------------------------

const UiSystem::Order& UiSystem::CurrentOrder() {
  if (trees_.version != scene_.structureVersion()) MakeTrees();
  if (!OrderStands()) MakeOrder();
  return order_;
}

bool UiSystem::OrderStands() const {
  // Switching anything on or off (an Overlay opening too) raises the activity version; the
  // canvases' and the camera's fields are plain, so they are compared as they were.
  if (order_.version != scene_.activityVersion()) return false;
  const float distance = order_.camera ? order_.camera->distanceToWorld : CameraDistance(scene_);
  if (distance != order_.cameraDistance) return false;
  return std::all_of(order_.canvases.begin(), order_.canvases.end(), [](const Order::Place& c) {
    return c.canvas->planeDistance == c.planeDistance && c.canvas->sortingOrder == c.sortingOrder;
  });
}

void UiSystem::MakeTrees() {
  trees_.version = scene_.structureVersion();
  trees_.trees.clear();
  trees_.nodes.clear();
  for (Component* c : scene_.OfType(typeid(Canvas), IsCanvas)) {
    if (!c->gameObject()) continue;
    const auto root = static_cast<std::uint32_t>(trees_.nodes.size());
    trees_.trees.push_back({static_cast<const Canvas*>(c), root});
    trees_.nodes.push_back({.object = c->gameObject()});
  }
  order_.version.reset();
}

void UiSystem::Classify(std::uint32_t index) {
  Node& node = trees_.nodes[index];
  if (node.classified) return;
  node.classified = true;
  // The first of each kind, as GetComponent finds it; a cast only where it succeeds.
  for (const auto& owned : node.object->components()) {
    Component* c = owned.get();
    auto [known, added] = kinds_.try_emplace(&typeid(*c));
    if (added) known->second = KindsOf(c);
    const std::uint8_t kinds = known->second;
    if (kinds == 0) continue;
    if ((kinds & kCanvas) != 0) node.canvas = true;
    if ((kinds & kRect) != 0 && !node.rect) node.rect = dynamic_cast<const RectTransform*>(c);
    if ((kinds & kOverlay) != 0 && !node.overlay) node.overlay = dynamic_cast<const Overlay*>(c);
    if ((kinds & kButton) != 0 && !node.button) node.button = dynamic_cast<Button*>(c);
    if ((kinds & kToggle) != 0 && !node.toggle) node.toggle = dynamic_cast<Toggle*>(c);
    if ((kinds & kImage) != 0 && !node.image) node.image = dynamic_cast<const Image*>(c);
    if ((kinds & kArea) != 0 && !node.area) node.area = dynamic_cast<ScrollArea*>(c);
  }
}

void UiSystem::Expand(std::uint32_t index) {
  if (trees_.nodes[index].expanded) return;
  const auto first = static_cast<std::uint32_t>(trees_.nodes.size());
  for (const SceneObject* child : trees_.nodes[index].object->children())
    trees_.nodes.push_back({.object = child, .parent = index});
  Node& node = trees_.nodes[index];  // after the pushes, which may move the nodes
  node.expanded = true;
  node.firstChild = first;
  node.childEnd = static_cast<std::uint32_t>(trees_.nodes.size());
}

void UiSystem::MakeOrder() {
  order_.version = scene_.activityVersion();
  order_.camera = scene_.FindObjectOfType<Camera>();
  order_.cameraDistance = CameraDistance(scene_);
  order_.canvases.clear();
  order_.entries.clear();
  order_.covered = false;

  const CanvasOrder drawn = CanvasesInDrawOrder(scene_);
  for (const auto* side : {&drawn.underWorld, &drawn.overWorld}) {
    for (const Canvas* canvas : *side) {
      order_.canvases.push_back({canvas, canvas->planeDistance, canvas->sortingOrder});
      const auto tree = std::find_if(trees_.trees.begin(), trees_.trees.end(),
                                     [canvas](const Trees::Tree& t) { return t.canvas == canvas; });
      if (tree == trees_.trees.end() || !canvas->gameObject()->activeInHierarchy()) continue;
      Classify(tree->root);
      CollectWidgets(tree->root);
    }
  }
}

// As WidgetObjectsInDrawOrder: scene order, holding back the subtree of every open Overlay, then
// each held-back panel's subtree in the order they opened.
void UiSystem::CollectWidgets(std::uint32_t root) {
  std::vector<std::uint32_t> heldBack;
  CollectInSceneOrder(root, heldBack);
  // Stable: panels opened by one change keep their scene order.
  std::stable_sort(heldBack.begin(), heldBack.end(), [this](std::uint32_t a, std::uint32_t b) {
    return trees_.nodes[a].overlay->openedAt() < trees_.nodes[b].overlay->openedAt();
  });
  for (const std::uint32_t panel : heldBack) CollectWidgets(panel);
}

void UiSystem::CollectInSceneOrder(std::uint32_t index, std::vector<std::uint32_t>& heldBack) {
  AddEntry(index);
  Expand(index);
  // Indices, not references: walking a child makes nodes of its own children.
  const std::uint32_t first = trees_.nodes[index].firstChild;
  const std::uint32_t end = trees_.nodes[index].childEnd;
  for (std::uint32_t child = first; child < end; ++child) {
    if (!trees_.nodes[child].object->activeSelf()) continue;
    Classify(child);
    const Node& node = trees_.nodes[child];
    if (node.canvas) continue;
    if (Switched(node.overlay)) {
      heldBack.push_back(child);
      continue;
    }
    CollectInSceneOrder(child, heldBack);
  }
}

void UiSystem::AddEntry(std::uint32_t index) {
  const Node& node = trees_.nodes[index];
  // An open panel takes every press meant for what was drawn before it.
  if (Switched(node.overlay)) {
    order_.entries.clear();
    order_.covered = true;
  }
  Entry entry;
  entry.node = index;
  if (Switched(node.button)) {
    entry.own.button = node.button;
  } else if (Switched(node.toggle)) {
    entry.own.toggle = node.toggle;
  }
  entry.image = Switched(node.image);
  entry.area = Switched(node.area);
  if (entry.own.button || entry.own.toggle || entry.image || entry.area)
    order_.entries.push_back(entry);
}

// --- Hits ---------------------------------------------------------------------------------------

UiSystem::Hit UiSystem::HitAt(Vec2 p) {
  Hit hit;
  for (const Entry& e : CurrentOrder().entries) {
    // The flags first: a rectangle costs a walk up to the canvas.
    const bool catches = (e.own.button && e.own.button->interactable) ||
                         (e.own.toggle && e.own.toggle->interactable) ||
                         (e.image && e.image->raycastTarget);
    if (!catches && !e.area) continue;
    if (!RectOf(e.node).Contains(p)) continue;
    if (catches) {
      hit.caught = &e;
      // A catcher inside the area (its cells) still lets the area drag.
      if (hit.area && !IsAncestorOf(*hit.area->gameObject(), *trees_.nodes[e.node].object))
        hit.area = nullptr;
    }
    if (e.area) hit.area = e.area;
  }
  return hit;
}

Rect UiSystem::RectOf(std::uint32_t node) const { return CanvasRectOf(FrameOf(node)); }

LayoutFrame UiSystem::FrameOf(std::uint32_t index) const {
  // As LayoutRect: the canvas object spans the canvas; an object without a RectTransform passes
  // its parent's frame through.
  const Node& node = trees_.nodes[index];
  if (node.parent == kNoNode) return LayoutFrame{};
  const LayoutFrame parent = FrameOf(node.parent);
  return node.rect ? PlaceIn(parent, *node.rect, *node.object) : parent;
}

UiSystem::Pressable UiSystem::HandlerOf(std::uint32_t index) const {
  for (std::uint32_t i = index; i != kNoNode; i = trees_.nodes[i].parent) {
    const Node& node = trees_.nodes[i];
    if (Button* button = Switched(node.button))
      return button->interactable ? Pressable{button} : Pressable{};
    if (Toggle* toggle = Switched(node.toggle))
      return toggle->interactable ? Pressable{nullptr, toggle} : Pressable{};
  }
  return {};
}

}  // namespace rotunda
