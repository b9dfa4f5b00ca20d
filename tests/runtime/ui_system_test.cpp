/*
 * Checks which widget gets a pointer press when canvases, buttons, images, toggles and scroll
 * areas overlap, move or switch off. A small stage builds a scene through helpers and feeds
 * pointer events to the input frame by frame. The UI system reads that input on dispatch, and
 * button listeners append names to a list that the tests compare. Within a frame the order is
 * fixed: begin the frame, add its events, then dispatch. Tests whose cases would disturb one
 * another build a separate stage for each case.
 */
#include "runtime/ui_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/drawing.h"
#include "runtime/frame_input.h"
#include "runtime/ui.h"

namespace rotunda {
namespace {

// A scene with the UI system over it; each table case builds its own.
class Stage {
 public:
  // The defaults put canvases on the same plane with the same order, so a test passes only the
  // value whose effect it examines.
  SceneObject* MakeCanvas(std::string name, float planeDistance = 100, int sortingOrder = 0) {
    SceneObject* o = scene.CreateObject(std::move(name));
    auto* c = o->AddComponent<Canvas>();
    c->planeDistance = planeDistance;
    c->sortingOrder = sortingOrder;
    return o;
  }
  // A widget covering canvas pixels [x, x + w) x [y, y + h).
  SceneObject* Widget(SceneObject* parent, std::string name, float x, float y, float w, float h) {
    SceneObject* o = scene.CreateObject(std::move(name), parent);
    auto* rt = o->AddComponent<RectTransform>();
    // With both anchors and the pivot at zero, anchoredPosition is the offset from the parent's
    // own corner and sizeDelta is the full size. A nested widget therefore adds its parent's
    // offset: 50 inside a parent at 100 lands at 150.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->anchoredPosition = {x, y};
    rt->sizeDelta = {w, h};
    return o;
  }
  // A button that records its name into `pressed`.
  Button* MakeButton(SceneObject* parent, std::string name, float x = 100, float y = 100,
                     float w = 200, float h = 100) {
    // The name is copied here rather than moved, because the listener below still needs it. The
    // listener also keeps `this`, so a Stage must stay where it was built for as long as its
    // buttons can be pressed.
    auto* b = Widget(parent, name, x, y, w, h)->AddComponent<Button>();
    b->onClick.AddListener([this, name] { pressed.push_back(name); });
    return b;
  }
  Image* Backdrop(SceneObject* parent, bool raycastTarget = true) {
    auto* image = Widget(parent, "Backdrop", 0, 0, 720, 1280)->AddComponent<Image>();
    image->raycastTarget = raycastTarget;
    return image;
  }
  // A press at `at` and its release there a frame later; what acted is in ui.lastPressed().
  void Press(Vec2 at) {
    // Loading waits for the first press, so a test can finish building its scene beforehand. Tests
    // that need changes to hit a loaded scene call Load themselves, and this check then skips it.
    if (!scene.loaded()) scene.Load();
    input.BeginFrame();
    input.Tap(at);
    ui.DispatchPress();
    // A button acts on the release, so a second frame has to be dispatched before the listeners
    // have run.
    input.BeginFrame();
    ui.DispatchPress();
  }

  // The UI system is built from the scene and the input, so both must be declared before it:
  // members are constructed in this order and destroyed in reverse.
  Scene scene{Services{}};
  FrameInput input;
  UiSystem ui{scene, input};
  std::vector<std::string> pressed;
};

// Inheriting from Stage lets a test call the helpers directly, while a table case can still create
// a fresh Stage of its own.
class UiSystemTest : public ::testing::Test, public Stage {};

TEST_F(UiSystemTest, TheTopmostButtonUnderThePointerGetsThePress) {
  SceneObject* canvas = MakeCanvas("Canvas");
  MakeButton(canvas, "Lower", 100, 100, 200, 100);
  MakeButton(canvas, "Upper", 150, 100, 200, 100);
  struct Case {
    const char* name;
    Vec2 at;
    std::vector<std::string> pressed;
  };
  // Lower spans x 100 to 300 and Upper 150 to 350, so x = 200 is in both, 120 only in Lower, 320
  // only in Upper and 50 in neither. Upper wins the overlap because it was created later under the
  // same parent.
  const Case cases[] = {
      {"where both overlap", {200, 150}, {"Upper"}},
      {"only the lower one", {120, 150}, {"Lower"}},
      {"only the upper one", {320, 150}, {"Upper"}},
      {"beside both", {50, 150}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one scene, so names left by the previous case would otherwise count in this
    // one.
    pressed.clear();
    Press(c.at);
    EXPECT_EQ(pressed, c.pressed);
  }
}

TEST_F(UiSystemTest, CanvasesOverTheWorldAndHigherSortingOrdersAreOnTop) {
  // Scene order is the reverse of the draw order, so a walk in scene order would get it wrong.
  MakeButton(MakeCanvas("Hud", 5, 0), "OverWorld");
  MakeButton(MakeCanvas("MenuHigh", 100, 3), "UnderWorldHigh");
  MakeButton(MakeCanvas("MenuLow", 100, 1), "UnderWorldLow");
  Press({150, 150});
  EXPECT_EQ(pressed, (std::vector<std::string>{"OverWorld"}));

  // With the near canvas gone, the other two share plane distance 100, and sorting order 3 against
  // 1 decides.
  scene.Find("Hud")->SetActive(false);
  pressed.clear();
  Press({150, 150});
  EXPECT_EQ(pressed, (std::vector<std::string>{"UnderWorldHigh"}));
}

TEST_F(UiSystemTest, ANonInteractableButtonGivesThePressToNoneOfItsOwn) {
  SceneObject* canvas = MakeCanvas("Canvas");
  // This one stands apart at (400, 400) to (600, 500), with nothing beneath it that could take the
  // press instead.
  MakeButton(canvas, "Lone", 400, 400)->interactable = false;
  MakeButton(canvas, "Below");
  MakeButton(canvas, "Dim")->interactable = false;
  MakeButton(canvas, "Covered", 100, 600);
  auto* cover = MakeButton(canvas, "DimWithImage", 100, 600);
  cover->interactable = false;
  // The image sits on the button's own object, so the press stops at that object although its
  // button refuses it.
  cover->gameObject()->AddComponent<Image>()->raycastTarget = true;

  Press({450, 450});
  EXPECT_TRUE(pressed.empty());
  EXPECT_EQ(ui.lastPressed(), nullptr);
  // Without a raycast target of its own it does not hide the button below it...
  Press({150, 150});
  EXPECT_EQ(pressed, (std::vector<std::string>{"Below"}));
  // ...with one, it swallows the press.
  pressed.clear();
  Press({150, 650});
  EXPECT_TRUE(pressed.empty());
}

TEST_F(UiSystemTest, ARaycastTargetImageDrawnAboveAButtonBlocksIt) {
  struct Case {
    const char* name;
    bool imageAbove;
    bool raycastTarget;
    bool imageActive;
    std::vector<std::string> pressed;
  };
  const Case cases[] = {
      {"a modal backdrop above", true, true, true, {}},
      {"a backdrop below", false, true, true, {"Play"}},
      {"a picture that takes no pointer", true, false, true, {"Play"}},
      {"an inactive backdrop", true, true, false, {"Play"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh stage keeps the backdrops and buttons of earlier cases from stacking up over this
    // one.
    Stage s;
    SceneObject* canvas = s.MakeCanvas("Canvas");
    // Siblings are drawn in creation order, so making the backdrop before or after the button is
    // what places it below or above.
    if (!c.imageAbove) s.Backdrop(canvas, c.raycastTarget)->gameObject()->SetActive(c.imageActive);
    s.MakeButton(canvas, "Play");
    if (c.imageAbove) s.Backdrop(canvas, c.raycastTarget)->gameObject()->SetActive(c.imageActive);
    s.Press({150, 150});
    EXPECT_EQ(s.pressed, c.pressed);
  }
}

TEST_F(UiSystemTest, AnImageOnTheButtonOrInsideItPassesThePressToTheButton) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Button* play = MakeButton(canvas, "Play");
  play->gameObject()->AddComponent<Image>()->raycastTarget = true;
  // The icon sticks out of the button's rectangle; a press on it still reaches the button.
  // Placed in the button's rectangle (100, 100, 200 x 100): canvas (250, 150) to (350, 250).
  Widget(play->gameObject(), "Icon", 150, 50, 100, 100)->AddComponent<Image>()->raycastTarget =
      true;
  // The first point hits the button's own image, left of the icon's edge at x = 250. The second
  // lies outside the button, which ends at (300, 200), and inside the icon, so it reaches the
  // button only through the parent.
  Press({150, 150});
  Press({330, 230});
  EXPECT_EQ(pressed, (std::vector<std::string>{"Play", "Play"}));
  EXPECT_EQ(ui.lastPressed(), play);
}

TEST_F(UiSystemTest, AToggleFlipsAndNotifiesItsListeners) {
  SceneObject* canvas = MakeCanvas("Canvas");
  SceneObject* check = scene.CreateObject("Check");
  auto* toggle = Widget(canvas, "Sound", 100, 100, 100, 100)->AddComponent<Toggle>();
  toggle->graphic = check;
  std::vector<bool> changes;
  toggle->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });

  Press({150, 150});
  // A new toggle starts on, so the first press turns it off and hides its graphic. Listeners
  // receive the new value, hence false and then true.
  EXPECT_FALSE(toggle->isOn());
  EXPECT_FALSE(check->activeSelf());
  Press({150, 150});
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(ui.lastPressed(), toggle);
}

TEST_F(UiSystemTest, AnInactiveOrDisabledButtonIsNeverPressed) {
  struct Case {
    const char* name;
    void (*switchOff)(SceneObject& canvas, Button& button);
  };
  const Case cases[] = {
      {"its object is off", [](SceneObject&, Button& b) { b.gameObject()->SetActive(false); }},
      {"its parent is off",
       [](SceneObject&, Button& b) { b.gameObject()->parent()->SetActive(false); }},
      {"the component is disabled", [](SceneObject&, Button& b) { b.SetEnabled(false); }},
      {"the canvas is disabled",
       [](SceneObject& c, Button&) { c.GetComponent<Canvas>()->SetEnabled(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    SceneObject* canvas = s.MakeCanvas("Canvas");
    // The group between canvas and button gives the "parent is off" case something to switch off
    // other than the canvas itself.
    Button* button = s.MakeButton(s.Widget(canvas, "Group", 0, 0, 720, 1280), "Play");
    // Loading first means the switch happens in a live scene, not while it is still being built.
    s.scene.Load();
    c.switchOff(*canvas, *button);
    s.Press({150, 150});
    EXPECT_TRUE(s.pressed.empty());
  }
}

TEST_F(UiSystemTest, NothingIsPressedWithoutAPointerDownThisFrame) {
  MakeButton(MakeCanvas("Canvas"), "Play");
  Press({150, 150});
  input.BeginFrame();  // the pointer stays over the button, but did not go down again
  ui.DispatchPress();
  EXPECT_EQ(pressed, (std::vector<std::string>{"Play"}));
  // The last pressed widget belongs to the latest dispatch alone, so a frame without a press
  // resets it to null while the recorded names stay.
  EXPECT_EQ(ui.lastPressed(), nullptr);
}

}  // namespace
}  // namespace rotunda

namespace rotunda {
namespace {

TEST_F(UiSystemTest, AButtonShowsPressedWhileHeldAndActsOnlyOnAReleaseInsideIt) {
  Button* play = MakeButton(MakeCanvas("Canvas"), "Play");  // (100, 100) to (300, 200)
  scene.Load();
  // Events go in after BeginFrame and before the dispatch, so each call is exactly one frame with
  // its own pointer changes.
  const auto frame = [&](auto&& events) {
    input.BeginFrame();
    events();
    ui.DispatchPress();
  };
  frame([&] { input.PointerDown({150, 150}); });
  EXPECT_TRUE(play->pressed);
  EXPECT_TRUE(pressed.empty()) << "nothing acts on the press itself";
  frame([&] { input.PointerMoved({400, 150}); });
  EXPECT_FALSE(play->pressed) << "slid off: shown released";
  frame([&] { input.PointerUp({400, 150}); });
  EXPECT_TRUE(pressed.empty()) << "released outside: no press";

  frame([&] { input.PointerDown({150, 150}); });
  // The pointer travels 140 pixels sideways but stays inside the button. With no scroll area
  // around it, distance alone does not cancel the press.
  frame([&] { input.PointerMoved({290, 190}); });
  frame([&] { input.PointerUp({290, 190}); });
  EXPECT_EQ(pressed, (std::vector<std::string>{"Play"}));
  EXPECT_FALSE(play->pressed);
  EXPECT_EQ(ui.lastPressed(), play);
}

TEST_F(UiSystemTest, APressThatMovesInAScrollAreaDragsItInsteadOfPressingItsCell) {
  SceneObject* canvas = MakeCanvas("Canvas");
  SceneObject* area = Widget(canvas, "Grid", 0, 0, 720, 1280);
  std::vector<float> scrolled;
  area->AddComponent<ScrollArea>()->onScroll.AddListener([&](float px) { scrolled.push_back(px); });
  MakeButton(area, "Cell");
  scene.Load();
  const auto frame = [&](auto&& events) {
    input.BeginFrame();
    events();
    ui.DispatchPress();
  };
  frame([&] { input.PointerDown({150, 150}); });
  frame([&] { input.PointerMoved({150, 160}); });  // within the slop: still a press
  EXPECT_TRUE(scrolled.empty());
  // The drag reports the whole way from the press point, 190 - 150 = 40, including the 10 pixels
  // held back as slop, in one call. The release adds nothing.
  frame([&] { input.PointerMoved({150, 190}); });
  frame([&] { input.PointerUp({150, 190}); });
  EXPECT_TRUE(pressed.empty()) << "a drag presses nothing";
  EXPECT_EQ(scrolled, (std::vector<float>{40.0f}));

  frame([&] { input.Wheel(1.0f); });  // a notch away from the player: the content moves down
  EXPECT_EQ(scrolled.back(), -UiSystem::kWheelPixels);
}

}  // namespace
}  // namespace rotunda

namespace rotunda {
namespace {

// The order of what can take a press is kept between presses; whatever changes between two
// presses must be seen by the second.
TEST_F(UiSystemTest, WhatChangesBetweenTwoPressesIsSeenByTheSecond) {
  // The changes are plain function pointers and cannot capture, so whatever they touch is handed
  // over in this struct.
  struct World {
    Stage& s;
    Camera* camera;
    SceneObject* low;
    SceneObject* high;
    Button* highPlay;
    SceneObject* panel;
    Image* picture;
  };
  struct Case {
    const char* name;
    void (*change)(World& w);
    std::vector<std::string> pressed;
  };
  const Case cases[] = {
      {"nothing", [](World&) {}, {"HighPlay"}},
      {"a panel opened", [](World& w) { w.panel->SetActive(true); }, {"Ok"}},
      {"the button switched off", [](World& w) { w.highPlay->SetEnabled(false); }, {"LowPlay"}},
      {"the button made non-interactable",
       [](World& w) { w.highPlay->interactable = false; },
       {"LowPlay"}},
      {"the button moved away",
       [](World& w) {
         // The button's left edge moves to x = 400, clear of the press at x = 150, which falls
         // through to the lower canvas.
         w.highPlay->gameObject()->SetLocalPosition({400, 0, 0});
       },
       {"LowPlay"}},
      {"the button moved into a group placed aside",
       [](World& w) {
         // The button keeps its offset of 100 within the new parent at 400, so it ends up at x =
         // 500 without its own position being set.
         w.highPlay->gameObject()->SetParent(w.s.Widget(w.high, "Aside", 400, 0, 720, 1280));
       },
       {"LowPlay"}},
      {"a button added on top", [](World& w) { w.s.MakeButton(w.low, "Added"); }, {"HighPlay"}},
      {"a button added on the top canvas",
       [](World& w) { w.s.MakeButton(w.high, "Added"); },
       {"Added"}},
      {"a picture made a raycast target", [](World& w) { w.picture->raycastTarget = true; }, {}},
      {"the top canvas sorted lower",
       [](World& w) { w.high->GetComponent<Canvas>()->sortingOrder = -1; },
       {"LowPlay"}},
      {"the top canvas switched off",
       [](World& w) { w.high->GetComponent<Canvas>()->SetEnabled(false); },
       {"LowPlay"}},
      {"the camera moved behind the lower canvas",
       [](World& w) { w.camera->distanceToWorld = 60; },
       {"LowPlay"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    auto* camera = s.scene.CreateObject("Camera")->AddComponent<Camera>();
    // Sorting order puts High on top at first. With the camera's distance at 60, Low at 50 comes
    // in front of the world while High at 100 stays behind it, and that outranks the sorting
    // order.
    SceneObject* low = s.MakeCanvas("Low", 50, 0);
    SceneObject* high = s.MakeCanvas("High", 100, 1);
    s.MakeButton(low, "LowPlay");
    // Built before the button it covers once opened.
    SceneObject* panel = s.Widget(high, "Panel", 0, 0, 720, 1280);
    // The overlay lifts the panel above siblings created after it; by creation order alone
    // HighPlay would cover Ok.
    panel->AddComponent<Overlay>();
    s.MakeButton(panel, "Ok", -100, -100, 720, 720);
    panel->SetActive(false);
    Button* highPlay = s.MakeButton(high, "HighPlay");
    // Last on the top canvas and covering it fully, the picture blocks both buttons once it
    // becomes a raycast target, so that case expects no name.
    Image* picture = s.Backdrop(high, false);
    s.Press({150, 150});
    // This press makes the system work out its order before the change; without HighPlay as the
    // common starting point the second press would prove nothing.
    ASSERT_EQ(s.pressed, (std::vector<std::string>{"HighPlay"}));

    World w{s, camera, low, high, highPlay, panel, picture};
    c.change(w);
    s.pressed.clear();
    s.Press({150, 150});
    EXPECT_EQ(s.pressed, c.pressed);
  }
}

}  // namespace
}  // namespace rotunda
