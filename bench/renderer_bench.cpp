// One off-screen frame of a play-like scene: the ring (a 64-point SplineSprite), 10 sprites, and
// a canvas over the world with 10 images and 5 texts. Goal: under 4 ms a frame.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/offscreen.h"
#include "engine/renderer.h"
#include "platform/log.h"
#include "platform/painter.h"
#include "runtime/drawing.h"
#include "runtime/ui.h"

namespace rotunda {
namespace {

// Drops every message, so that writing log output adds nothing to the measured frame.
class QuietLog : public Log {
 public:
  void Write(LogLevel, std::string_view) override {}
};

// Each picture is a size with a function that draws it, stored under the name by which
// BuildPlayScene refers to it; a name changed here must change there too.
PictureLibrary BenchPictures() {
  PictureLibrary pictures;
  pictures.Add(
      "wall",
      {128, 64, [](Painter& p) {
         const GradientStop stops[] = {{0, Color::Hex(0x3a4a8c)}, {1, Color::Hex(0x8ca0ff)}};
         p.Rectangle(0, 0, 128, 64);
         p.FillLinear(0, 0, 0, 64, stops);
       }});
  pictures.Add("wall-hot", {128, 64, [](Painter& p) {
                              p.Rectangle(0, 0, 128, 64);
                              p.Fill(Color::Hex(0xff5a3c));
                            }});
  pictures.Add("ball", {64, 64, [](Painter& p) {
                          p.Circle(32, 32, 30);
                          p.Fill(Color::Hex(0xffd23c));
                        }});
  pictures.Add("button", {256, 128, [](Painter& p) {
                            // The shape ends at 4 + 248 = 252 of 256 across and 4 + 120 = 124 of
                            // 128 down, which leaves a margin of 4 on each side.
                            p.RoundedRectangle(4, 4, 248, 120, 24);
                            p.Fill(Color::Hex(0x2ecc71));
                          }});
  pictures.Add("icon", {64, 64, [](Painter& p) {
                          p.Circle(32, 32, 28);
                          p.Stroke(Color::Hex(0xffffff), 6);
                        }});
  return pictures;
}

// The new object becomes a child of the canvas; BuildPlayScene relies on its being the last one
// when it fetches it with children().back() to change its image.
void AddWidget(Scene& scene, SceneObject* canvas, Vec2 at, Vec2 size, std::string sprite,
               Color color = {}) {
  SceneObject* o = scene.CreateObject("Image", canvas);
  auto* rt = o->AddComponent<RectTransform>();
  rt->anchoredPosition = at;
  rt->sizeDelta = size;
  auto* image = o->AddComponent<Image>();
  image->sprite = std::move(sprite);
  image->color = color;
}

void AddText(Scene& scene, SceneObject* canvas, Vec2 at, std::string text, float size) {
  SceneObject* o = scene.CreateObject("Text", canvas);
  auto* rt = o->AddComponent<RectTransform>();
  rt->anchoredPosition = at;
  // The box grows with the font: size 64 gets a height of 96, size 30 one of 45.
  rt->sizeDelta = {600, size * 1.5f};
  auto* label = o->AddComponent<Text>();
  label->text = std::move(text);
  label->fontSize = size;
  label->color = Color::Hex(0xffffff);
}

// Builds the world objects first, then the canvas with 1 + 6 + 2 + 1 = 10 images and its texts,
// and loads the scene once everything is in place.
void BuildPlayScene(Scene& scene) {
  scene.CreateObject("Main Camera")->AddComponent<Camera>();

  auto* ring = scene.CreateObject("Room")->AddComponent<SplineSprite>();
  ring->sprites = {"wall", "wall-hot"};
  for (int i = 0; i < 64; ++i) {
    const float a = 2 * 3.14159265f * i / 64;
    // The integer division i / 8 is 3 for i from 24 to 31, so one unbroken run of 8 points, from
    // 135 to about 174 degrees, gets 1 and the other 56 get 0.
    ring->points.push_back({{4 * std::cos(a), 4 * std::sin(a)}, i / 8 == 3 ? 1 : 0});
  }
  for (int i = 0; i < 10; ++i) {
    SceneObject* o = scene.CreateObject("Ball");
    // x runs from -2.5 to 2.45 and y cycles through -0.5, -0.2, 0.1 and 0.4, which keeps the
    // centres well inside the ring's radius of 4.
    o->SetLocalPosition({-2.5f + 0.55f * i, 0.3f * (i % 4) - 0.5f, 0});
    o->SetLocalRotation(17.0f * i);
    auto* sprite = o->AddComponent<SpriteRenderer>();
    sprite->sprite = "ball";
    sprite->size = {0.6f + 0.05f * i, 0.6f + 0.05f * i};
  }

  SceneObject* canvas = scene.CreateObject("Hud");
  canvas->AddComponent<Canvas>()->planeDistance = 5;
  AddWidget(scene, canvas, {0, 580}, {720, 120}, "", Color::Hex(0x000000, 0.4f));
  // Three columns and two rows: i = 4 gives column 1 and row 1, so x = 0 and y = -550.
  for (int i = 0; i < 6; ++i)
    AddWidget(scene, canvas, {-220.0f + 220 * (i % 3), -420.0f - 130 * (i / 3)}, {200, 100},
              "button");
  AddWidget(scene, canvas, {-280, 580}, {80, 80}, "icon");
  AddWidget(scene, canvas, {280, 580}, {80, 80}, "icon");
  // This is the icon at x = 280 added just above; a widget added in between would receive the
  // radial fill instead.
  SceneObject* timer = canvas->children().back();
  timer->GetComponent<Image>()->filled = true;
  timer->GetComponent<Image>()->fillMethod = FillMethod::Radial360;
  timer->GetComponent<Image>()->fillAmount = 0.7f;
  AddWidget(scene, canvas, {0, 500}, {600, 24}, "", Color::Hex(0x2ecc71));
  // Again the widget just added, the bar at y = 500, so these two lines must follow its AddWidget
  // directly.
  canvas->children().back()->GetComponent<Image>()->filled = true;
  canvas->children().back()->GetComponent<Image>()->fillAmount = 0.4f;

  AddText(scene, canvas, {0, 580}, "1234", 64);
  AddText(scene, canvas, {0, 480}, "BEST 5678", 36);
  AddText(scene, canvas, {0, 420}, "LEVEL 3", 36);
  AddText(scene, canvas, {0, -300}, "TAP TO START", 48);
  AddText(scene, canvas, {0, -600}, "x2 COINS", 30);
  scene.Load();
}

void BM_DrawPlayFrameOffscreen(benchmark::State& state) {
  // The last argument 0 keeps a driver already chosen in the environment. It is set before the
  // target is created, so that SDL finds it when it starts its video.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::string error;
  auto target = OffscreenTarget::Create(&error);
  if (!target) {
    // Without a target there is nothing to draw on, so the benchmark reports the reason and leaves
    // before the timed loop.
    state.SkipWithError(error.c_str());
    return;
  }
  QuietLog log;
  const PictureLibrary pictures = BenchPictures();
  // Locals are destroyed in reverse order, so the renderer goes before the pictures, the log and
  // the target it was given.
  Renderer renderer(target->renderer(), pictures, log);
  Scene scene{Services{}};
  BuildPlayScene(scene);
  renderer.Draw(scene);  // pictures and texts are made once, outside the measure
  // Carries out the first frame's queued drawing now; otherwise it would be counted in the first
  // timed iteration.
  SDL_RenderFlush(target->renderer());

  for (auto _ : state) {
    renderer.Draw(scene);
    SDL_RenderFlush(target->renderer());  // the software renderer draws when flushed
  }
}
BENCHMARK(BM_DrawPlayFrameOffscreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rotunda
