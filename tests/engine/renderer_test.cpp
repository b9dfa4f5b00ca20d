/*
 * Draws small scenes into an off-screen 720 x 1280 target, then checks the pixels, the log, the
 * count of pictures made and the memory they hold. A Stage owns what one scene needs: a test adds
 * sprites, widgets or texts to it, calls Draw, and probes the result through Rgb or Count, with
 * Near absorbing rounding. Single-scene tests use the Stage their fixture inherits; table tests
 * build a new one for each case, so neither objects nor made pictures carry over. Objects and
 * settings must be in place before the Draw that is to show them.
 */
#include "engine/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/offscreen.h"
#include "engine/picture_cache.h"
#include "platform/painter.h"
#include "runtime/drawing.h"
#include "runtime/ui.h"
#include "support/recording_log.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig leaks a little of its configuration as it loads it, once per process, whoever asks
// first (our text cache or Cairo's text); nothing of ours can free it. One definition per program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace rotunda {
namespace {

constexpr unsigned kRed = 0xff0000, kBlue = 0x0000ff, kWhite = 0xffffff, kBlack = 0x000000;

// Fills whatever size the painter reports, so one definition serves any w and h. The colour is
// captured by value because painting happens later, when a draw first needs the picture, and the
// argument is gone by then.
PictureDef Solid(Color color, int w = 16, int h = 16) {
  return {w, h, [color](Painter& p) {
            p.Rectangle(0, 0, static_cast<float>(p.width()), static_cast<float>(p.height()));
            p.Fill(color);
          }};
}

// An off-screen target, a black camera and a few plain pictures; each table case builds its own.
// Positions are the target's pixels from the top-left (SDL's), 720 x 1280.
class Stage {
 public:
  Stage() {
    // The final 0 keeps a driver already chosen in the environment; otherwise SDL runs without a
    // display. SDL reads this when its video starts, so it has to be set before the target is
    // created.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string error;
    target = OffscreenTarget::Create(&error);
    if (!target) {
      ADD_FAILURE() << error;
      // A constructor cannot return a failure and the lines below dereference target, so the
      // process stops here, after the reason has been recorded.
      std::abort();
    }
    pictures.Add("red", Solid({1, 0, 0, 1}));
    pictures.Add("blue", Solid({0, 0, 1, 1}));
    pictures.Add("white", Solid({1, 1, 1, 1}));
    pictures.Add("half-white", Solid({1, 1, 1, 0.5f}));
    // Some tests add pictures after this point and expect them to be drawn, so the renderer has to
    // keep using this library, not a copy of its contents at this moment.
    renderer = std::make_unique<Renderer>(target->renderer(), pictures, log);
    cameraObject = scene.CreateObject("Main Camera");
    camera = cameraObject->AddComponent<Camera>();
    camera->backgroundColor = Color::Hex(kBlack);
  }

  // The position is local to the parent, or to the scene's root when there is none. The component
  // is returned so that a test can still change its colour, order or size before drawing.
  SpriteRenderer* Sprite(std::string picture, Vec3 at = {}, SceneObject* parent = nullptr) {
    SceneObject* o = scene.CreateObject("Sprite", parent);
    o->SetLocalPosition(at);
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = std::move(picture);
    return s;
  }
  SceneObject* MakeCanvas(float planeDistance) {
    SceneObject* o = scene.CreateObject("Canvas");
    o->AddComponent<Canvas>()->planeDistance = planeDistance;
    return o;
  }
  // A widget over the whole canvas, or the given canvas-pixel rectangle (origin bottom-left).
  SceneObject* Widget(SceneObject* parent, std::array<float, 4> rect = {0, 0, 720, 1280}) {
    SceneObject* o = scene.CreateObject("Widget", parent);
    auto* rt = o->AddComponent<RectTransform>();
    // With both anchors and the pivot in the parent's lower-left corner, anchoredPosition is the
    // widget's own lower-left corner and sizeDelta its full size. Probes count rows from the top,
    // so the rectangle {60, 900, 600, 200} ends up in rows 1280 - 1100 = 180 to 1280 - 900 = 380.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->anchoredPosition = {rect[0], rect[1]};
    rt->sizeDelta = {rect[2], rect[3]};
    return o;
  }
  void Draw() {
    // Loads at the first draw, once the test has built its objects. Later calls skip it, so a test
    // can draw hundreds of frames of the same scene.
    if (!scene.loaded()) scene.Load();
    renderer->Draw(scene);
  }
  // Drops the top byte, so that the result compares directly with the 0xRRGGBB constants.
  unsigned Rgb(int x, int y) { return target->PixelAt(x, y) & 0xffffff; }
  // Pixels in [x0, x1) x [y0, y1) for which `match` holds.
  int Count(int x0, int y0, int x1, int y1, const std::function<bool(unsigned)>& match) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += match(Rgb(x, y));
    return n;
  }

  // Members are destroyed in reverse order: the renderer goes before the log, the library and the
  // target it was built with. Keep it declared after them.
  std::unique_ptr<OffscreenTarget> target;
  PictureLibrary pictures;
  RecordingLog log;
  std::unique_ptr<Renderer> renderer;
  Scene scene{Services{}};
  SceneObject* cameraObject = nullptr;
  Camera* camera = nullptr;
};

// The inherited Stage is built for the table tests too, beside the one each case makes. Inside
// those loops every call has to go through t, or it would touch the fixture's scene instead.
class RendererTest : public ::testing::Test, public Stage {};

// Each channel within `tolerance` of the expected 0xRRGGBB.
::testing::AssertionResult Near(unsigned actual, unsigned expected, int tolerance = 3) {
  // Channels are compared one by one because a difference of whole numbers misleads: 0x010000 and
  // 0x00ffff are 1 apart, yet their green and blue differ by 255. The message prints hex without
  // leading zeros, so pure blue appears as 0xff.
  for (int shift : {16, 8, 0}) {
    const int a = (actual >> shift) & 0xff, e = (expected >> shift) & 0xff;
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure()
             << std::hex << "0x" << actual << " is not 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

struct Probe {
  int x, y;
  unsigned rgb;
};

TEST_F(RendererTest, ASpriteIsDrawnWhereTheCameraSeesIt) {
  struct Case {
    const char* name;
    std::function<void(Stage&, SpriteRenderer&)> set;
    std::vector<Probe> probes;
  };
  // The unmoved sprite is one unit wide, 80 px, and spans columns 320 to 400; the probes at 395
  // and 405 sit on either side of its edge. World y points up and rows count down, so {2, 1} lands
  // at 360 + 160 = 520, 640 - 80 = 560. Halving the orthographic size from 8 to 4 doubles the
  // scale to 160 px a unit and moves the edge to 440, between 435 and 445.
  const Case cases[] = {
      {"at the centre, one unit is 80 px",
       [](auto&, auto&) {},
       {{360, 640, kRed}, {395, 640, kRed}, {405, 640, kBlack}, {360, 685, kBlack}}},
      {"two units right and one up",
       [](auto&, SpriteRenderer& s) {
         s.gameObject()->SetLocalPosition({2, 1, 0});
       },
       {{520, 560, kRed}, {360, 640, kBlack}}},
      {"the camera follows it",
       [](Stage& t, SpriteRenderer& s) {
         s.gameObject()->SetLocalPosition({2, 1, 0});
         t.cameraObject->SetLocalPosition({2, 1, -10});
       },
       {{360, 640, kRed}, {520, 560, kBlack}}},
      {"the shake offsets the view",
       [](Stage& t, auto&) {
         t.camera->shakeOffset = {1, 0, 0};
       },
       {{280, 640, kRed}, {365, 640, kBlack}}},
      {"a smaller orthographic size zooms in",
       [](Stage& t, auto&) { t.camera->orthographicSize = 4; },
       {{435, 640, kRed}, {445, 640, kBlack}}},
      {"turned a quarter",
       [](auto&, SpriteRenderer& s) {
         // The size is 160 x 20 px before the turn. Afterwards it covers rows 560 to 720 and
         // columns 350 to 370, so the first two probes would miss a sprite that had not turned.
         s.size = {2, 0.25f};
         s.gameObject()->SetLocalRotation(90);
       },
       {{360, 570, kRed}, {360, 710, kRed}, {380, 640, kBlack}}},
      {"scaled with its parent",
       [](Stage& t, SpriteRenderer& s) {
         SceneObject* parent = t.scene.CreateObject("Parent");
         parent->SetLocalScale({2, 2, 1});
         s.gameObject()->SetParent(parent);
       },
       {{430, 640, kRed}, {450, 640, kBlack}}},
      {"tinted",
       [](auto&, SpriteRenderer& s) {
         s.color = {0, 0, 0, 1};
       },
       {{360, 640, kBlack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage t;
    c.set(t, *t.Sprite("red"));
    t.Draw();
    for (const Probe& p : c.probes) EXPECT_TRUE(Near(t.Rgb(p.x, p.y), p.rgb)) << p.x << ", " << p.y;
  }
}

TEST_F(RendererTest, AHigherSortingOrderDrawsOverEarlierSprites) {
  // Red is created before blue, so it can win the centre only if sortingOrder outranks creation
  // order.
  Sprite("red")->sortingOrder = 2;
  Sprite("blue")->sortingOrder = 1;
  Sprite("white")->SetEnabled(false);
  Draw();
  EXPECT_TRUE(Near(Rgb(360, 640), kRed));
}

TEST_F(RendererTest, SpritesOfOnePictureKeepTheirOwnTintAndOpacity) {
  SpriteRenderer* left = Sprite("white", {-1, 0, 0});
  // Both sprites use the picture "white", so a tint or opacity left behind on the shared picture
  // would show in the other one. The right one gives 0.5 x 255 = 127.5 of blue over black, about
  // 0x80.
  left->color = {1, 0, 0, 1};
  SpriteRenderer* right = Sprite("white", {1, 0, 0});
  right->color = {0, 0, 1, 0.5f};
  Draw();
  EXPECT_TRUE(Near(Rgb(280, 640), kRed));
  EXPECT_TRUE(Near(Rgb(440, 640), 0x000080, 4));
}

TEST_F(RendererTest, AnOverWorldCanvasCoversTheSpriteAndAnUnderWorldOneDoesNot) {
  struct Case {
    float planeDistance;
    unsigned centre;
  };
  // The sprite covers the centre but not the corner. Blue at (10, 10) proves that the canvas was
  // drawn in each case, so red at the centre means it lies beneath the sprite. A distance of
  // exactly 10 counts as under the world.
  for (const Case& c : {Case{5, kBlue}, Case{100, kRed}, Case{10, kRed}}) {
    SCOPED_TRACE(c.planeDistance);
    Stage t;
    t.Sprite("red");
    t.Widget(t.MakeCanvas(c.planeDistance))->AddComponent<Image>()->sprite = "blue";
    t.Draw();
    EXPECT_TRUE(Near(t.Rgb(360, 640), c.centre));
    EXPECT_TRUE(Near(t.Rgb(10, 10), kBlue));
  }
}

TEST_F(RendererTest, AFilledImageShowsOnlyItsFillAmount) {
  struct Case {
    const char* name;
    FillMethod method;
    float amount;
    std::vector<Probe> probes;
  };
  // Half of 720 puts the horizontal edge at column 360, and a quarter of 1280 puts the vertical
  // one at row 1280 - 320 = 960. A radial 0.6 is 216 degrees, 36 past the top. In plain pixels
  // (620, 180) is about 30 degrees past the top and would be filled; with the rectangle scaled to
  // a square it is about 45 degrees and stays black. The expected angles are therefore those of
  // the scaled square.
  const Case cases[] = {
      {"horizontal half: the left half",
       FillMethod::Horizontal,
       0.5f,
       {{180, 640, kWhite}, {355, 640, kWhite}, {365, 640, kBlack}, {540, 640, kBlack}}},
      {"vertical quarter: the bottom quarter",
       FillMethod::Vertical,
       0.25f,
       {{360, 1200, kWhite}, {360, 965, kWhite}, {360, 955, kBlack}, {360, 100, kBlack}}},
      {"radial quarter: clockwise from the bottom to the left",
       FillMethod::Radial360,
       0.25f,
       {{100, 1080, kWhite}, {620, 1080, kBlack}, {100, 180, kBlack}, {620, 180, kBlack}}},
      {"radial 0.6: past the top",
       FillMethod::Radial360,
       0.6f,
       {{100, 1080, kWhite},
        {100, 180, kWhite},
        {400, 80, kWhite},
        {620, 180, kBlack},
        {620, 1080, kBlack}}},
      {"nothing", FillMethod::Horizontal, 0.0f, {{5, 640, kBlack}}},
      {"full radial", FillMethod::Radial360, 1.0f, {{620, 1080, kWhite}, {620, 180, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage t;
    auto* image = t.Widget(t.MakeCanvas(5))->AddComponent<Image>();
    image->sprite = "white";
    image->filled = true;
    image->fillMethod = c.method;
    image->fillAmount = c.amount;
    t.Draw();
    for (const Probe& p : c.probes) EXPECT_TRUE(Near(t.Rgb(p.x, p.y), p.rgb)) << p.x << ", " << p.y;
  }
}

TEST_F(RendererTest, ImagesBlendTheirColourAndOpacityOverWhatIsBeneath) {
  struct Case {
    const char* name;
    std::string sprite;
    Color color;
    unsigned expected;
  };
  // Over black, each channel is 255 times the opacity: 127.5 at a half gives 0x80, and 63.75 at a
  // quarter gives 0x40.
  const Case cases[] = {
      {"a plain rectangle at half opacity", "", {1, 1, 1, 0.5f}, 0x808080},
      {"a picture tinted red", "white", {1, 0, 0, 1}, kRed},
      {"a picture at a quarter opacity", "white", {1, 1, 1, 0.25f}, 0x404040},
      // A picture's own transparency counts once: 0.5 over black is mid grey, not a quarter.
      {"a half-transparent picture", "half-white", {1, 1, 1, 1}, 0x808080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage t;
    auto* image = t.Widget(t.MakeCanvas(5))->AddComponent<Image>();
    image->sprite = c.sprite;
    image->color = c.color;
    t.Draw();
    EXPECT_TRUE(Near(t.Rgb(360, 640), c.expected, 4));
  }
}

TEST_F(RendererTest, TheSplineBandFollowsItsPointsWithEachSegmentsTexture) {
  auto* ring = scene.CreateObject("Wall")->AddComponent<SplineSprite>();
  ring->sprites = {"red", "blue"};
  ring->thickness = 0.5f;
  // Points run anticlockwise from the right, 5.625 degrees apart. The second value picks the
  // texture from sprites: 0, red, where the cosine is not negative, and 1, blue, on the left. The
  // first point is not repeated at the end, so the probe at (680, 640) also checks the seam
  // between the last point and the first.
  for (int i = 0; i < 64; ++i) {
    const float a = 2 * 3.14159265f * i / 64;
    ring->points.push_back({{4 * std::cos(a), 4 * std::sin(a)}, std::cos(a) >= 0 ? 0 : 1});
  }
  Draw();
  // Radius 4 units = 320 px; the band is 40 px wide.
  EXPECT_TRUE(Near(Rgb(680, 640), kRed));
  EXPECT_TRUE(Near(Rgb(360, 320), kRed));  // the top, first of the right half's segments
  EXPECT_TRUE(Near(Rgb(40, 640), kBlue));
  // The band covers radii 300 to 340 px, so on the right it runs from column 660 to 700. The
  // centre, 655 and 705 check that neither the inside nor the outside is filled.
  EXPECT_TRUE(Near(Rgb(360, 640), kBlack));
  EXPECT_TRUE(Near(Rgb(705, 640), kBlack));
  EXPECT_TRUE(Near(Rgb(655, 640), kBlack));
}

TEST_F(RendererTest, TextsAreDrawnInTheirColourWithinTheirPlace) {
  auto* label = Widget(MakeCanvas(5), {60, 900, 600, 200})->AddComponent<Text>();
  label->text = "HHHH";
  label->fontSize = 80;
  label->color = {1, 0, 0, 1};
  SceneObject* hit = scene.CreateObject("HitText");
  hit->SetLocalPosition({0, -4, 0});  // 320 px below the centre
  auto* worldText = hit->AddComponent<WorldText>();
  worldText->text = "+1";
  worldText->color = {0, 0, 1, 1};
  Draw();

  // Letter shapes vary with the font, so the test counts strongly coloured pixels in an area
  // instead of probing single ones. The limit of 200 leaves out the dim, smoothed edges of the
  // letters, while lit catches even the faintest trace.
  const auto red = [](unsigned c) { return (c >> 16) > 200 && (c & 0xffff) < 0x3030; };
  const auto blue = [](unsigned c) { return (c & 0xff) > 200 && (c >> 8) < 0x3030; };
  const auto lit = [](unsigned c) { return c != 0; };
  // The text's rectangle spans screen rows 180..380.
  EXPECT_GT(Count(60, 180, 660, 380, red), 2000);
  EXPECT_EQ(Count(0, 0, 720, 170, lit), 0);
  // The world text is centred near row 640 + 320 = 960 and column 360; this box allows 40 rows and
  // 60 columns to each side.
  EXPECT_GT(Count(300, 920, 420, 1000, blue), 200);
  EXPECT_EQ(Count(0, 1040, 720, 1280, lit), 0);
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(RendererTest, AScreenshotIsAPngOfTheWholeTarget) {
  Sprite("red");
  Draw();
  const auto file = std::filesystem::path(::testing::TempDir()) / "renderer_test_shot.png";
  std::string error;
  ASSERT_TRUE(renderer->SaveScreenshot(file, &error)) << error;

  std::ifstream in(file, std::ios::binary);
  // The first 24 bytes hold the 8-byte signature, the IHDR chunk's length and name at 4 bytes
  // each, then width and height. That puts the width at offset 16 and the height at 20.
  std::array<unsigned char, 24> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  // Reading fewer than 24 bytes sets the stream's fail state, so a truncated file stops the test
  // before the zeros left in head are compared.
  ASSERT_TRUE(in);
  EXPECT_EQ((std::array<unsigned char, 8>{head[0], head[1], head[2], head[3], head[4], head[5],
                                          head[6], head[7]}),
            (std::array<unsigned char, 8>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  // PNG stores numbers with the high byte first: 720 arrives as 00 00 02 d0, which is 2 x 256 +
  // 208.
  const auto be32 = [&](int at) {
    return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
  };
  EXPECT_EQ(be32(16), 720);  // IHDR width, then height
  EXPECT_EQ(be32(20), 1280);
  std::filesystem::remove(file);
}

TEST_F(RendererTest, AScreenshotIntoAMissingFolderSaysWhichFile) {
  Draw();
  std::string error;
  EXPECT_FALSE(renderer->SaveScreenshot("/nonexistent-folder/shot.png", &error));
  EXPECT_NE(error.find("/nonexistent-folder/shot.png"), std::string::npos) << error;
}

TEST_F(RendererTest, ADrawWithNothingVisibleMakesNoPicture) {
  // Hidden in different ways: a disabled component here, an inactive object next, and further down
  // an image whose parent canvas is inactive. None of them may cause a picture to be made.
  Sprite("red")->SetEnabled(false);
  Sprite("blue")->gameObject()->SetActive(false);
  Sprite("");
  SceneObject* menu = MakeCanvas(100);
  Widget(menu)->AddComponent<Image>()->sprite = "white";
  menu->SetActive(false);
  Draw();
  EXPECT_EQ(renderer->picturesMade(), 0u);

  // Shown and drawn again, each picture is made once.
  menu->SetActive(true);
  Draw();
  Draw();
  EXPECT_EQ(renderer->picturesMade(), 1u);
}

TEST_F(RendererTest, ALargePictureUnusedForFiveSecondsIsLetGoAndMadeAgainWhenShown) {
  // 720 x 1280 like a room's background; the small one stays whatever happens.
  int paints = 0;
  // The painter counts its own runs, which tells a picture that was kept from one that was painted
  // again.
  pictures.Add("backdrop", {720, 1280, [&paints](Painter& p) {
                              ++paints;
                              p.Rectangle(0, 0, 720, 1280);
                              p.Fill({0, 0, 1, 1});
                            }});
  SceneObject* backdrop = MakeCanvas(100);
  Widget(backdrop)->AddComponent<Image>()->sprite = "backdrop";
  SceneObject* badge = MakeCanvas(100);
  Widget(badge, {0, 0, 10, 10})->AddComponent<Image>()->sprite = "red";
  Draw();
  EXPECT_TRUE(Near(Rgb(360, 200), kBlue));

  // Off for a little while: kept. Off for longer than five seconds of frames: let go.
  backdrop->SetActive(false);
  // No clock runs here, so time is counted in draws: at 60 a second, 200 draws are about 3.3
  // seconds and 400 about 6.7, on either side of the limit.
  for (int i = 0; i < 200; ++i) Draw();
  backdrop->SetActive(true);
  Draw();
  EXPECT_EQ(paints, 1);
  backdrop->SetActive(false);
  for (int i = 0; i < 400; ++i) Draw();
  EXPECT_EQ(paints, 1);
  EXPECT_TRUE(Near(Rgb(360, 200), kBlack));

  // Shown again: painted again, drawn the same; still one picture of its name.
  backdrop->SetActive(true);
  Draw();
  EXPECT_EQ(paints, 2);
  EXPECT_TRUE(Near(Rgb(360, 200), kBlue));
  // The badge fills the 10 x 10 px in the lower-left corner, rows 1270 to 1279, and is drawn over
  // the backdrop.
  EXPECT_TRUE(Near(Rgb(5, 1275), kRed));
  // The backdrop and the badge count once each, although the backdrop has been painted twice.
  EXPECT_EQ(renderer->picturesMade(), 2u);
}

TEST_F(RendererTest, AKeptBackgroundGoesWhenAnotherIsMadeAndComesBackFromTheCache) {
  int paints = 0;
  const auto backdrop = [&paints](Color color) {
    return PictureDef{720, 1280, [&paints, color](Painter& p) {
                        ++paints;
                        p.Rectangle(0, 0, 720, 1280);
                        p.Fill(color);
                      }};
  };
  pictures.Add("backdrop_red", backdrop({1, 0, 0, 1}));
  pictures.Add("backdrop_blue", backdrop({0, 0, 1, 1}));
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / "renderer-kept-backgrounds";
  // Files left by an earlier run could supply the backgrounds without painting, and the count of
  // paints below would be wrong.
  std::filesystem::remove_all(folder);
  PictureCache cache(folder, "build 1", log);
  renderer = std::make_unique<Renderer>(target->renderer(), pictures, log, &cache);
  // Four bytes a pixel: 720 x 1280 x 4 = 3,686,400 bytes.
  const std::size_t oneBackdrop = 720u * 1280u * 4u;
  SceneObject* canvas = MakeCanvas(100);
  auto* image = Widget(canvas)->AddComponent<Image>();

  // One background at a time, as the game changes its room's: the old one is let go first.
  for (const char* sprite : {"backdrop_red", "backdrop_blue", "backdrop_red", "backdrop_blue"}) {
    // The first two rounds paint and the last two must find their picture in the cache. Flushing
    // in each round gets the new picture stored before the sprite changes and the renderer lets it
    // go.
    image->sprite = sprite;
    Draw();
    cache.Flush();
    EXPECT_EQ(renderer->pictureBytesHeld(), oneBackdrop) << sprite;
    EXPECT_TRUE(Near(Rgb(360, 640), sprite == std::string("backdrop_red") ? kRed : kBlue));
  }
  EXPECT_EQ(paints, 2);  // each painted once, then read back

  // Both on screen in one frame: both held, and made once each.
  auto* second = Widget(canvas, {0, 0, 360, 1280})->AddComponent<Image>();
  second->sprite = "backdrop_red";
  Draw();
  Draw();
  EXPECT_EQ(renderer->pictureBytesHeld(), 2 * oneBackdrop);
  EXPECT_TRUE(Near(Rgb(100, 640), kRed));
  EXPECT_TRUE(Near(Rgb(600, 640), kBlue));

  // Off screen for half a second: let go.
  canvas->SetActive(false);
  // At 60 draws a second this is one second, twice the wait. Without a cache, the hidden backdrop
  // of the test above outlasts 200 draws.
  for (int i = 0; i < 60; ++i) Draw();
  EXPECT_EQ(renderer->pictureBytesHeld(), 0u);
  // The renderer belongs to the fixture and would outlive the local cache it points to, so it is
  // destroyed here, before the cache and its folder go.
  renderer.reset();
  std::filesystem::remove_all(folder);
}

TEST_F(RendererTest, AnUnknownPictureIsNamedOnceAndDrawsNothing) {
  Sprite("no-such-picture");
  Draw();
  Draw();
  // Two draws, one message. The assertion stops the test if there is none, since the next line
  // reads the first entry.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("\"no-such-picture\""), std::string::npos) << log.lines[0];
  EXPECT_TRUE(Near(Rgb(360, 640), kBlack));
  EXPECT_EQ(renderer->picturesMade(), 0u);
}

}  // namespace
}  // namespace rotunda
