// Where UI widgets are: a widget's rectangle in canvas pixels from its RectTransform and its
// ancestors', and the order in which canvases and their widgets are drawn (and so pressed).
//
// [x] anchors, stretch, pivot, anchored position, nesting, local scale and position on top
// [x] a parent's scale scales its whole subtree about the parent's pivot
// [ ] rotation of widgets (widgets are axis-aligned)
// [ ] nested canvases take their parent's rectangle (each canvas covers the whole canvas size)
#pragma once

#include <vector>

#include "platform/vector.h"
#include "runtime/scene.h"
#include "runtime/ui.h"

namespace rotunda {

// The logical canvas: 720 x 1280 pixels, origin bottom-left, y up.
constexpr Vec2 kCanvasSize{720.0f, 1280.0f};

// An axis-aligned rectangle in canvas pixels; (x, y) is its bottom-left corner.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  // Half-open: the left and bottom edges are inside, the right and top edges are not, so two
  // widgets side by side never both hold a point. An empty rectangle holds nothing.
  bool Contains(Vec2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The widget's rectangle in canvas pixels. The object that carries the Canvas (or, without one,
// the root) spans the whole canvas; an object between without a RectTransform passes its parent's
// rectangle through.
Rect LayoutRect(const SceneObject& widget);

// One step of LayoutRect, for callers that keep the tree's RectTransforms between frames instead
// of looking them up at every level (the presses): a rectangle laid out in its parent's unscaled
// space, and the mapping from that space to the canvas (canvas = p * scale + offset, per axis).
// Children lay out in the unscaled rectangle, so a scaled parent scales its subtree.
struct LayoutFrame {
  Rect rect{0.0f, 0.0f, kCanvasSize.x, kCanvasSize.y};  // the canvas object's (and the root's)
  Vec2 scale{1.0f, 1.0f};
  Vec2 offset;
};
// The frame of `object`, placed by its RectTransform `rt` in its parent's frame.
LayoutFrame PlaceIn(const LayoutFrame& parent, const RectTransform& rt, const SceneObject& object);
// The frame's rectangle in canvas pixels: LayoutRect of the widget it was placed for.
Rect CanvasRectOf(const LayoutFrame& frame);
// The product of the local scales from the widget up to its canvas (texts scale their glyphs).
Vec2 LayoutScale(const SceneObject& widget);

// The nearest Canvas on the object or an ancestor; null when there is none.
const Canvas* CanvasOf(const SceneObject& object);

// The distance to the world of the active main camera; 10 when there is no camera.
float CameraDistance(const Scene& scene);

// The active, enabled canvases in the order they are drawn: each side sorted by sortingOrder,
// then scene order.
struct CanvasOrder {
  std::vector<const Canvas*> underWorld;  // planeDistance >= the camera's distance to the world
  std::vector<const Canvas*> overWorld;   // nearer than the world
};
CanvasOrder CanvasesInDrawOrder(const Scene& scene);

// The active objects of a canvas in the order they are drawn and so pressed, later on top:
//  1. scene order (the canvas object first), skipping the subtrees of objects that carry a canvas
//     of their own, and holding back the subtree of every open Overlay;
//  2. then each held-back Overlay's subtree, in the order they opened (scene order for panels
//     opened by one change), laid out by the same two steps, so a panel opened inside a panel
//     covers its parent.
// An open panel thus covers all that was built before or after it; its own subtree keeps the
// scene's order. The interface's presses follow the same order (see UiSystem).
std::vector<const SceneObject*> WidgetObjectsInDrawOrder(const Canvas& canvas);

// The open Overlay that starts at `object`; null for any other widget.
const Overlay* OpenOverlayAt(const SceneObject& object);

}  // namespace rotunda
