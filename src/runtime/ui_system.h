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
// [x] the order is kept between presses: the tree's parts while its structure stays, the order
//     while nothing is switched on or off and no canvas or camera moves; rectangles and the
//     interactable and raycastTarget flags are read at every press
// [ ] hover and long-press; multi-touch (one pointer)
#pragma once

#include <cstdint>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/vector.h"

namespace rotunda {

class Button;
class Camera;
class Canvas;
class Component;
class FrameInput;
class Image;
class Overlay;
class RectTransform;
class Scene;
class SceneObject;
class ScrollArea;
class Toggle;
struct LayoutFrame;
struct Rect;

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
  Component* held() const;

 private:
  // A Button or a Toggle: at most one of the two is set.
  struct Pressable {
    Button* button = nullptr;  // not owned
    Toggle* toggle = nullptr;  // not owned
  };
  static constexpr std::uint32_t kNoNode = UINT32_MAX;
  // An object of a canvas's tree with the parts the presses look at (the first of each kind).
  // Made once while the scene's structure stays, and only as far as the presses have looked:
  // a node's parts when it is first seen active, its children's nodes when it is first walked
  // into, so the many objects of panels never opened cost nothing. All pointers not owned.
  struct Node {
    const SceneObject* object = nullptr;
    std::uint32_t parent = kNoNode;  // index of the parent's node; none for the canvas object
    std::uint32_t firstChild = 0;    // its children's nodes, [firstChild, childEnd), once made
    std::uint32_t childEnd = 0;
    bool expanded = false;    // its children's nodes are made
    bool classified = false;  // its parts below are found
    bool canvas = false;      // carries a canvas of its own: no part of its parent's canvas
    const RectTransform* rect = nullptr;
    const Overlay* overlay = nullptr;
    Button* button = nullptr;
    Toggle* toggle = nullptr;
    const Image* image = nullptr;
    ScrollArea* area = nullptr;
  };
  // Every canvas's tree, without the subtrees of objects that carry a canvas of their own.
  struct Trees {
    std::optional<std::uint64_t> version;  // the scene's structureVersion() they were made at
    struct Tree {
      const Canvas* canvas = nullptr;  // not owned
      std::uint32_t root = 0;          // its object's node
    };
    std::vector<Tree> trees;  // in scene order
    std::vector<Node> nodes;
  };
  // A widget that may take a press now: a switched-on pressable, raycast image or scroll area.
  struct Entry {
    std::uint32_t node = 0;
    Pressable own;                 // switched on
    const Image* image = nullptr;  // switched on; not owned
    ScrollArea* area = nullptr;    // switched on; not owned
  };
  // The widgets that can take a press, bottom first: those drawn from the topmost open panel on.
  // Kept while the scene's activity and the canvases' and camera's places are as they were.
  struct Order {
    std::optional<std::uint64_t> version;  // the scene's activityVersion() it was made at
    const Camera* camera = nullptr;        // not owned
    float cameraDistance = 0.0f;
    struct Place {
      const Canvas* canvas = nullptr;  // not owned
      float planeDistance = 0.0f;
      int sortingOrder = 0;
    };
    std::vector<Place> canvases;  // every active canvas, as it stood
    std::vector<Entry> entries;
    bool covered = false;  // an open panel lies under everything that can take presses
  };
  struct Hit {
    const Entry* caught = nullptr;  // the topmost catcher under the point
    ScrollArea* area = nullptr;     // the topmost scroll area under it, not covered by a catcher
  };

  void Down(Vec2 p);
  void Drag(Vec2 p);
  void Up(Vec2 p);
  void Wheel(Vec2 p, float notches);
  void ShowHeld(bool pressed);
  // Whether a press at p would reach `control` now.
  bool OnTopAt(const Component* control, Vec2 p);

  // The order as the scene stands now; remade when anything it was made from changed.
  const Order& CurrentOrder();
  bool OrderStands() const;
  void MakeTrees();
  void Classify(std::uint32_t node);
  void Expand(std::uint32_t node);
  void MakeOrder();
  void CollectWidgets(std::uint32_t root);
  void CollectInSceneOrder(std::uint32_t node, std::vector<std::uint32_t>& heldBack);
  void AddEntry(std::uint32_t node);
  // In the current order.
  Hit HitAt(Vec2 p);
  Rect RectOf(std::uint32_t node) const;
  LayoutFrame FrameOf(std::uint32_t node) const;
  // The pressable that handles a press caught at the node: its own, else the nearest ancestor's
  // within the canvas. A non-interactable one swallows the press (none).
  Pressable HandlerOf(std::uint32_t node) const;

  Scene& scene_;
  FrameInput& input_;
  Component* lastPressed_ = nullptr;  // not owned
  Pressable held_;                    // the press's control, until its release
  ScrollArea* dragArea_ = nullptr;    // not owned; where the press began, if it may drag
  bool dragging_ = false;
  Vec2 lastPointer_;
  Trees trees_;
  Order order_;
  // Which of a node's parts each class of component met so far is (bits of Kind): a failed
  // dynamic_cast walks the whole class graph, so each class pays one per kind, once.
  std::unordered_map<const std::type_info*, std::uint8_t> kinds_;
};

}  // namespace rotunda
