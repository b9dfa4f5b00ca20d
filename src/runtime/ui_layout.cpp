/*
 * Works out where a widget lies on the canvas and what is drawn after what. Positions come from
 * climbing to the canvas and composing frames through PlaceIn on the way back down. Order comes
 * from a depth-first walk that sets open panels aside and appends them last. Nothing is kept
 * between calls. UiSystem repeats both walks over its own kept nodes, so a change to either rule
 * has to be made there too.
 */
#include "runtime/ui_layout.h"

#include <algorithm>
#include <cmath>

#include "runtime/drawing.h"

namespace rotunda {
namespace {

Vec2 Apply(const LayoutFrame& frame, Vec2 p) {
  return {p.x * frame.scale.x + frame.offset.x, p.y * frame.scale.y + frame.offset.y};
}

LayoutFrame FrameOf(const SceneObject& object) {
  // The climb ends here, so the canvas object's own RectTransform, scale and position have no
  // effect on its widgets.
  if (object.GetComponent<Canvas>()) return LayoutFrame{};
  // Without a canvas above, the root stands in for it.
  const LayoutFrame parent = object.parent() ? FrameOf(*object.parent()) : LayoutFrame{};
  const auto* rt = object.GetComponent<RectTransform>();
  return rt ? PlaceIn(parent, *rt, object) : parent;
}

void CollectInSceneOrder(const SceneObject& object, std::vector<const SceneObject*>& out,
                         std::vector<const SceneObject*>& heldBack) {
  out.push_back(&object);
  for (const SceneObject* child : object.children()) {
    if (!child->activeSelf() || child->GetComponent<Canvas>()) continue;
    // Set aside before descending: a panel nested in this one is found only when CollectWidgets
    // walks this one, so it is never sorted against panels outside.
    if (OpenOverlayAt(*child)) {
      heldBack.push_back(child);
      continue;
    }
    CollectInSceneOrder(*child, out, heldBack);
  }
}

void CollectWidgets(const SceneObject& object, std::vector<const SceneObject*>& out) {
  std::vector<const SceneObject*> heldBack;
  // The walk tests only children for an open Overlay and lists its starting object
  // unconditionally. Otherwise a held-back panel would be held back again without end.
  CollectInSceneOrder(object, out, heldBack);
  // Stable: panels opened by one change keep their scene order.
  std::stable_sort(heldBack.begin(), heldBack.end(),
                   [](const SceneObject* a, const SceneObject* b) {
                     return OpenOverlayAt(*a)->openedAt() < OpenOverlayAt(*b)->openedAt();
                   });
  for (const SceneObject* panel : heldBack) CollectWidgets(*panel, out);
}

}  // namespace

LayoutFrame PlaceIn(const LayoutFrame& parent, const RectTransform& rt, const SceneObject& object) {
  const Rect& r = parent.rect;
  const float minX = r.x + rt.anchorMin.x * r.width, maxX = r.x + rt.anchorMax.x * r.width;
  const float minY = r.y + rt.anchorMin.y * r.height, maxY = r.y + rt.anchorMax.y * r.height;
  // Across a 720-wide parent, anchors 0 and 1 with sizeDelta.x -40 give 680; equal anchors leave
  // just sizeDelta.
  const Vec2 size{maxX - minX + rt.sizeDelta.x, maxY - minY + rt.sizeDelta.y};
  // anchoredPosition places the pivot relative to the anchors' point at the pivot's fraction.
  const Vec2 pivotAt{minX + (maxX - minX) * rt.pivot.x + rt.anchoredPosition.x,
                     minY + (maxY - minY) * rt.pivot.y + rt.anchoredPosition.y};

  LayoutFrame frame;
  frame.rect = {pivotAt.x - rt.pivot.x * size.x, pivotAt.y - rt.pivot.y * size.y, size.x, size.y};
  // Own scale about the pivot, then the local position, then the parent's mapping.
  const Vec3 s = object.localScale();
  const Vec3 p = object.localPosition();
  const Vec2 ownScale{s.x, s.y};
  // The term pivot * (1 - scale) keeps the pivot fixed: with the pivot at 360 and scale 2 the
  // offset is -360, so edges 310 and 410 map to 260 and 460.
  const Vec2 ownOffset{pivotAt.x * (1.0f - s.x) + p.x, pivotAt.y * (1.0f - s.y) + p.y};
  frame.scale = {ownScale.x * parent.scale.x, ownScale.y * parent.scale.y};
  // The parent's scale also stretches the own offset: a local position of 10 under a parent scaled
  // by 2 moves the widget 20 canvas pixels.
  frame.offset = {ownOffset.x * parent.scale.x + parent.offset.x,
                  ownOffset.y * parent.scale.y + parent.offset.y};
  return frame;
}

Rect CanvasRectOf(const LayoutFrame& frame) {
  const Vec2 a = Apply(frame, {frame.rect.x, frame.rect.y});
  const Vec2 b = Apply(frame, {frame.rect.x + frame.rect.width, frame.rect.y + frame.rect.height});
  // A negative scale mirrors the rectangle; it still covers the same span.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

const Overlay* OpenOverlayAt(const SceneObject& object) {
  const auto* overlay = object.GetComponent<Overlay>();
  return overlay && overlay->isActiveAndEnabled() ? overlay : nullptr;
}

Rect LayoutRect(const SceneObject& widget) { return CanvasRectOf(FrameOf(widget)); }

Vec2 LayoutScale(const SceneObject& widget) { return FrameOf(widget).scale; }

const Canvas* CanvasOf(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->parent())
    if (const auto* canvas = o->GetComponent<Canvas>()) return canvas;
  return nullptr;
}

float CameraDistance(const Scene& scene) {
  const auto* camera = scene.FindObjectOfType<Camera>();
  // The fallback reads a default-constructed Camera, so it follows that field's initial value.
  return camera ? camera->distanceToWorld : Camera{}.distanceToWorld;
}

CanvasOrder CanvasesInDrawOrder(const Scene& scene) {
  const float distance = CameraDistance(scene);
  CanvasOrder order;
  for (const Canvas* canvas : scene.FindObjectsOfType<Canvas>())
    (canvas->planeDistance >= distance ? order.underWorld : order.overWorld).push_back(canvas);
  const auto bySortingOrder = [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  };
  std::stable_sort(order.underWorld.begin(), order.underWorld.end(), bySortingOrder);
  std::stable_sort(order.overWorld.begin(), order.overWorld.end(), bySortingOrder);
  return order;
}

std::vector<const SceneObject*> WidgetObjectsInDrawOrder(const Canvas& canvas) {
  std::vector<const SceneObject*> objects;
  // Checked up the whole hierarchy once, because the walk below tests only each child's own flag.
  // An inactive canvas gives an empty list.
  if (canvas.gameObject() && canvas.gameObject()->activeInHierarchy())
    CollectWidgets(*canvas.gameObject(), objects);
  return objects;
}

}  // namespace rotunda
