/*
 * Checks how widgets are placed on a canvas and in which order canvases and widgets are drawn. The
 * placement tests build a small tree from Placement values and compare LayoutRect with rectangles
 * worked out by hand, on a canvas of 720 x 1280 units whose origin is the bottom-left corner, with
 * y pointing up. The ordering tests build several canvases or widgets, load the scene and compare
 * lists of object names. Every test starts with a scene of its own that already holds one canvas.
 */
#include "runtime/ui_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/drawing.h"
#include "runtime/ui.h"

namespace rotunda {
namespace {

// The defaults describe a 100 x 100 widget centred in its parent. Many cases fill the fields by
// position, so reordering them would change what those cases mean.
struct Placement {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{};
  Vec2 sizeDelta{100.0f, 100.0f};
  Vec3 localScale{1.0f, 1.0f, 1.0f};
  Vec3 localPosition{};
};

class UiLayoutTest : public ::testing::Test {
 protected:
  // The local position is set besides anchoredPosition and shifts the widget further. A null
  // parent is allowed, for a widget that stands outside any canvas.
  SceneObject* Widget(SceneObject* parent, const Placement& p, std::string name = "Widget") {
    SceneObject* o = scene.CreateObject(std::move(name), parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = p.anchorMin;
    rt->anchorMax = p.anchorMax;
    rt->pivot = p.pivot;
    rt->anchoredPosition = p.anchoredPosition;
    rt->sizeDelta = p.sizeDelta;
    o->SetLocalScale(p.localScale);
    o->SetLocalPosition(p.localPosition);
    return o;
  }
  // 600 x 1000 in the middle of the canvas: {60, 140, 600, 1000}.
  Placement Panel() { return {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-120, -280}}; }
  // 100 x 50 at the parent's top-left corner, inset by 10.
  Placement TopLeftBadge() { return {{0, 1}, {0, 1}, {0, 1}, {10, -10}, {100, 50}}; }

  Scene scene{Services{}};
  // The initializer uses the scene, so this member has to stay declared after it.
  SceneObject* canvas = [this] {
    SceneObject* o = scene.CreateObject("Canvas");
    o->AddComponent<Canvas>();
    return o;
  }();
};

// Floats near 1280 lie about 0.0001 apart, so the tolerance of 0.001 leaves room for a few
// rounding steps.
void ExpectRect(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.width, expected.width, 1e-3f);
  EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

TEST_F(UiLayoutTest, AWidgetIsPlacedByItsAnchorsPivotPositionSizeAndScale) {
  struct Case {
    const char* name;
    Placement placement;
    Rect expected;
  };
  // The size is the anchors' span of the parent plus sizeDelta; the pivot point is the same share
  // of that span plus anchoredPosition, and scaling keeps it in place. For the margin case, 720 -
  // 40 = 680 wide with the pivot at 360 gives x = 360 - 340 = 20. For the centred scale, 100 x 100
  // becomes 200 x 50 around (360, 640), so the corner is at (260, 615).
  const Case cases[] = {
      {"centred by default", {}, {310, 590, 100, 100}},
      {"bottom-left corner", {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {50, 60}}, {10, 20, 50, 60}},
      {"top-right corner, inset",
       {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}},
       {610, 1220, 100, 50}},
      {"pivot top-left at the centre", {.pivot = {0, 1}}, {360, 540, 100, 100}},
      {"stretched over the canvas", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}}, {0, 0, 720, 1280}},
      {"stretched with a margin",
       {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-40, -40}},
       {20, 20, 680, 1240}},
      {"stretched along the bottom",
       {{0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 100}},
       {0, 30, 720, 100}},
      {"stretched with the pivot off-centre",
       {{0, 0}, {1, 1}, {0, 0}, {5, 5}, {-100, 0}},
       {5, 5, 620, 1280}},
      {"scaled about a centred pivot", {.localScale = {2, 0.5f, 1}}, {260, 615, 200, 50}},
      {"scaled about a corner pivot",
       {.pivot = {0, 0}, .localScale = {2, 2, 1}},
       {360, 640, 200, 200}},
      {"scaled to nothing", {.localScale = {0, 0, 1}}, {360, 640, 0, 0}},
      {"moved by the local position", {.localPosition = {5, -5, 0}}, {315, 585, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRect(LayoutRect(*Widget(canvas, c.placement)), c.expected);
  }
}

TEST_F(UiLayoutTest, ANestedWidgetIsPlacedInItsParentsRectangle) {
  SceneObject* panel = Widget(canvas, Panel());
  ExpectRect(LayoutRect(*panel), {60, 140, 600, 1000});
  // The panel's top-left corner is (60, 1140). The inset moves the badge's top-left pivot to (70,
  // 1130), and its height of 50 puts the bottom edge at 1080.
  ExpectRect(LayoutRect(*Widget(panel, TopLeftBadge())), {70, 1080, 100, 50});
}

TEST_F(UiLayoutTest, AnObjectWithoutRectTransformPassesItsParentsRectangleThrough) {
  SceneObject* panel = Widget(canvas, Panel());
  SceneObject* group = scene.CreateObject("Group", panel);
  group->SetLocalPosition({1000, 1000, 0});  // a plain object's placement does not count
  ExpectRect(LayoutRect(*Widget(group, TopLeftBadge())), {70, 1080, 100, 50});
}

TEST_F(UiLayoutTest, AScaledParentScalesItsChildrenAboutItsPivot) {
  Placement half = Panel();
  half.localScale = {0.5f, 0.5f, 1};
  SceneObject* panel = Widget(canvas, half);
  SceneObject* badge = Widget(panel, TopLeftBadge());
  // The full panel has its pivot at (360, 640); half of 600 x 1000 around that point starts at
  // (360 - 150, 640 - 250).
  ExpectRect(LayoutRect(*panel), {210, 390, 300, 500});
  // The badge keeps its place in the panel: 360 + (70 - 360) / 2, 640 + (1080 - 640) / 2.
  ExpectRect(LayoutRect(*badge), {215, 860, 50, 25});
  // The badge has a scale of 1 itself, so the 0.5 comes from the panel: the result combines the
  // scales along the parents.
  EXPECT_EQ(LayoutScale(*badge), (Vec2{0.5f, 0.5f}));
}

TEST_F(UiLayoutTest, TheCanvasObjectSpansTheCanvasWhereverItsParentIs) {
  // A 10 x 10 widget that is under no canvas. If the inner canvas took its rectangle from its
  // parent, both expectations below would come out far smaller or elsewhere.
  SceneObject* holder = Widget(nullptr, {.sizeDelta = {10, 10}}, "Holder");
  SceneObject* inner = scene.CreateObject("InnerCanvas", holder);
  inner->AddComponent<Canvas>();
  ExpectRect(LayoutRect(*inner), {0, 0, 720, 1280});
  ExpectRect(LayoutRect(*Widget(inner, {})), {310, 590, 100, 100});
}

TEST_F(UiLayoutTest, ARectangleHoldsItsLeftAndBottomEdgesButNotItsRightAndTop) {
  const Rect r{10, 20, 30, 40};
  struct Case {
    Vec2 point;
    bool inside;
  };
  // The right edge is 10 + 30 = 40 and the top edge 20 + 40 = 60. Points on those edges are
  // outside, so rectangles placed side by side never both claim a point on their shared edge.
  const Case cases[] = {{{10, 20}, true},  {{39.9f, 59.9f}, true}, {{40, 30}, false},
                        {{20, 60}, false}, {{9.9f, 30}, false},    {{20, 19.9f}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.point.x) + ", " + std::to_string(c.point.y));
    EXPECT_EQ(r.Contains(c.point), c.inside);
  }
  // With no size, the left edge that counts and the right edge that does not coincide, so even the
  // corner point is outside.
  EXPECT_FALSE((Rect{10, 10, 0, 0}.Contains({10, 10})));
}

TEST_F(UiLayoutTest, CanvasOfFindsTheNearestCanvasAbove) {
  SceneObject* panel = Widget(canvas, Panel());
  // The inner canvas lies below the outer one, so a widget in it has two canvases above and must
  // get the closer.
  SceneObject* inner = scene.CreateObject("InnerCanvas", panel);
  auto* innerCanvas = inner->AddComponent<Canvas>();
  EXPECT_EQ(CanvasOf(*Widget(panel, {})), canvas->GetComponent<Canvas>());
  EXPECT_EQ(CanvasOf(*Widget(inner, {})), innerCanvas);
  EXPECT_EQ(CanvasOf(*scene.CreateObject("Loose")), nullptr);
}

TEST_F(UiLayoutTest, CanvasesAreOrderedUnderTheWorldFirstThenBySortingOrderThenSceneOrder) {
  struct Made {
    const char* name;
    float planeDistance;
    int sortingOrder;
  };
  // Distance 5 puts a canvas over the world; 10 and 100 put it under. Within a group, sortingOrder
  // decides: MenuB with 1 comes last although it was created first. MenuA and AtWorld both have 0,
  // so they keep their scene order, and their different distances play no part.
  const Made canvases[] = {{"MenuB", 100, 1}, {"HudB", 5, 0},  {"MenuA", 100, 0},
                           {"HudC", 5, 2},    {"HudA", 5, -1}, {"AtWorld", 10, 0}};
  for (const Made& s : canvases) {
    auto* c = scene.CreateObject(s.name)->AddComponent<Canvas>();
    c->planeDistance = s.planeDistance;
    c->sortingOrder = s.sortingOrder;
  }
  // This canvas is off through its object and the next one through its component; neither may
  // appear in the lists.
  canvas->SetActive(false);
  scene.CreateObject("Off")->AddComponent<Canvas>()->SetEnabled(false);
  scene.CreateObject("Camera")->AddComponent<Camera>();
  scene.Load();

  const auto names = [](const std::vector<const Canvas*>& canvases) {
    std::vector<std::string> out;
    for (const Canvas* c : canvases) out.push_back(c->gameObject()->name());
    return out;
  };
  const CanvasOrder order = CanvasesInDrawOrder(scene);
  EXPECT_EQ(names(order.underWorld), (std::vector<std::string>{"MenuA", "AtWorld", "MenuB"}));
  EXPECT_EQ(names(order.overWorld), (std::vector<std::string>{"HudA", "HudB", "HudC"}));
}

TEST_F(UiLayoutTest, WidgetsAreListedInSceneOrderWithoutInactiveOnesOrOtherCanvases) {
  SceneObject* a = Widget(canvas, {}, "A");
  Widget(a, {}, "A1");
  Widget(a, {}, "A2")->SetActive(false);
  SceneObject* inner = Widget(canvas, {}, "Inner");
  // A canvas of its own makes Inner the start of another drawing list, so both it and its child
  // are left out, while B, which comes after them, is still listed.
  inner->AddComponent<Canvas>();
  Widget(inner, {}, "InnerChild");
  Widget(canvas, {}, "B");
  scene.Load();

  std::vector<std::string> names;
  for (const SceneObject* o : WidgetObjectsInDrawOrder(*canvas->GetComponent<Canvas>()))
    names.push_back(o->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Canvas", "A", "A1", "B"}));
}

}  // namespace
}  // namespace rotunda
