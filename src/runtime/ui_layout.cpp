#include "runtime/ui_layout.h"

#include <algorithm>
#include <cmath>

#include "runtime/drawing.h"

namespace rotunda {
namespace {

// canvas = p * scale + offset, per axis (widgets neither turn nor shear).
struct Mapping {
  Vec2 scale{1.0f, 1.0f};
  Vec2 offset;

  Vec2 Apply(Vec2 p) const { return {p.x * scale.x + offset.x, p.y * scale.y + offset.y}; }
};

// A rectangle laid out in its parent's unscaled space, and the mapping from that space to the
// canvas. Children lay out in the unscaled rectangle, so a scaled parent scales its subtree.
struct Frame {
  Rect rect{0.0f, 0.0f, kCanvasSize.x, kCanvasSize.y};
  Mapping toCanvas;
};

Frame PlaceIn(const Frame& parent, const RectTransform& rt, const SceneObject& object) {
  const Rect& r = parent.rect;
  const float minX = r.x + rt.anchorMin.x * r.width, maxX = r.x + rt.anchorMax.x * r.width;
  const float minY = r.y + rt.anchorMin.y * r.height, maxY = r.y + rt.anchorMax.y * r.height;
  const Vec2 size{maxX - minX + rt.sizeDelta.x, maxY - minY + rt.sizeDelta.y};
  // anchoredPosition places the pivot relative to the anchors' point at the pivot's fraction.
  const Vec2 pivotAt{minX + (maxX - minX) * rt.pivot.x + rt.anchoredPosition.x,
                     minY + (maxY - minY) * rt.pivot.y + rt.anchoredPosition.y};

  Frame frame;
  frame.rect = {pivotAt.x - rt.pivot.x * size.x, pivotAt.y - rt.pivot.y * size.y, size.x, size.y};
  // Own scale about the pivot, then the local position, then the parent's mapping.
  const Vec3 s = object.localScale();
  const Vec3 p = object.localPosition();
  const Mapping own{{s.x, s.y}, {pivotAt.x * (1.0f - s.x) + p.x, pivotAt.y * (1.0f - s.y) + p.y}};
  const Mapping& up = parent.toCanvas;
  frame.toCanvas = {
      {own.scale.x * up.scale.x, own.scale.y * up.scale.y},
      {own.offset.x * up.scale.x + up.offset.x, own.offset.y * up.scale.y + up.offset.y}};
  return frame;
}

Frame FrameOf(const SceneObject& object) {
  if (object.GetComponent<Canvas>()) return Frame{};
  // Without a canvas above, the root stands in for it.
  const Frame parent = object.parent() ? FrameOf(*object.parent()) : Frame{};
  const auto* rt = object.GetComponent<RectTransform>();
  return rt ? PlaceIn(parent, *rt, object) : parent;
}

void CollectInSceneOrder(const SceneObject& object, std::vector<const SceneObject*>& out,
                         std::vector<const SceneObject*>& heldBack) {
  out.push_back(&object);
  for (const SceneObject* child : object.children()) {
    if (!child->activeSelf() || child->GetComponent<Canvas>()) continue;
    if (OpenOverlayAt(*child)) {
      heldBack.push_back(child);
      continue;
    }
    CollectInSceneOrder(*child, out, heldBack);
  }
}

void CollectWidgets(const SceneObject& object, std::vector<const SceneObject*>& out) {
  std::vector<const SceneObject*> heldBack;
  CollectInSceneOrder(object, out, heldBack);
  // Stable: panels opened by one change keep their scene order.
  std::stable_sort(heldBack.begin(), heldBack.end(),
                   [](const SceneObject* a, const SceneObject* b) {
                     return OpenOverlayAt(*a)->openedAt() < OpenOverlayAt(*b)->openedAt();
                   });
  for (const SceneObject* panel : heldBack) CollectWidgets(*panel, out);
}

}  // namespace

const Overlay* OpenOverlayAt(const SceneObject& object) {
  const auto* overlay = object.GetComponent<Overlay>();
  return overlay && overlay->isActiveAndEnabled() ? overlay : nullptr;
}

Rect LayoutRect(const SceneObject& widget) {
  const Frame frame = FrameOf(widget);
  const Vec2 a = frame.toCanvas.Apply({frame.rect.x, frame.rect.y});
  const Vec2 b =
      frame.toCanvas.Apply({frame.rect.x + frame.rect.width, frame.rect.y + frame.rect.height});
  // A negative scale mirrors the rectangle; it still covers the same span.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Vec2 LayoutScale(const SceneObject& widget) { return FrameOf(widget).toCanvas.scale; }

const Canvas* CanvasOf(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->parent())
    if (const auto* canvas = o->GetComponent<Canvas>()) return canvas;
  return nullptr;
}

float CameraDistance(const Scene& scene) {
  const auto* camera = scene.FindObjectOfType<Camera>();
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
  if (canvas.gameObject() && canvas.gameObject()->activeInHierarchy())
    CollectWidgets(*canvas.gameObject(), objects);
  return objects;
}

}  // namespace rotunda
