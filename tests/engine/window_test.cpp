/*
 * Drives a real Window on SDL's dummy video driver. Most tests push events into SDL's queue, let
 * Poll take them in, and check what reaches FrameInput or the returned Events. The others check
 * the drawn picture's size, the video subsystem's lifetime and the choice of renderer. The
 * fixture's window lives through a whole table of cases, so what one case leaves behind, such as a
 * finger down or a pause, carries into the next unless it is undone.
 */
#include "engine/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/renderer.h"
#include "platform/painter.h"
#include "runtime/drawing.h"
#include "runtime/frame_input.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

// Events are pushed as SDL would send them; SDL's renderer maps pointer positions on the way in.
class WindowTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The last argument 0 keeps a driver the environment already names.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string error;
    window = Window::Open("Rotunda test", log, &error);
    ASSERT_TRUE(window) << error;
    // Pushed events must carry this id, since SDL uses it to find the window, and so the renderer,
    // whose scaling applies to a mouse position.
    id = SDL_GetWindowID(SDL_RenderGetWindow(window->renderer()));
    SDL_GetWindowSize(SDL_RenderGetWindow(window->renderer()), &width, &height);
  }

  // A mouse or touch event at a fraction of the window.
  void Mouse(Uint32 type, float fx, float fy, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      // Filled by position in SDL's field order: type, timestamp, window, mouse, buttons held, x,
      // y, and the relative motion.
      e.motion = {
          type, 0, id, which, 0, static_cast<Sint32>(fx * width), static_cast<Sint32>(fy * height),
          0,    0};
    } else {
      // Also by position: the 1 after SDL_PRESSED is the click count and the 0 after it is
      // padding.
      e.button = {type,
                  0,
                  id,
                  which,
                  button,
                  SDL_PRESSED,
                  1,
                  0,
                  static_cast<Sint32>(fx * width),
                  static_cast<Sint32>(fy * height)};
    }
    SDL_PushEvent(&e);
  }
  // SDL gives touch positions as fractions already, so fx and fy go in unscaled, unlike in Mouse.
  // The touch device is the same throughout; fingers differ only by id.
  void Finger(Uint32 type, SDL_FingerID finger, float fx, float fy) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = fx;
    e.tfinger.y = fy;
    e.tfinger.pressure = 1;
    e.tfinger.windowID = id;
    SDL_PushEvent(&e);
  }
  void WindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = event;
    SDL_PushEvent(&e);
  }
  void Plain(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }

  RecordingLog log;
  std::unique_ptr<Window> window;
  Uint32 id = 0;
  int width = 0, height = 0;
  FrameInput input;
};

TEST_F(WindowTest, OpensPortraitAtASizeThatFitsTheDisplay) {
  EXPECT_LE(height, 800);
  // Whole pixels bend the ratio slightly: a height of 700 wants a width of 393.75, and 394 gives
  // 0.5629 instead of 0.5625.
  EXPECT_NEAR(static_cast<float>(width) / height, 720.0f / 1280.0f, 0.01f);
  int w = 0, h = 0;
  SDL_RenderGetLogicalSize(window->renderer(), &w, &h);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 1280);
}

TEST_F(WindowTest, PointerEventsArriveInCanvasPixelsWithYUp) {
  struct Case {
    const char* name;
    std::function<void(WindowTest&)> push;
    bool wentDown;
    Vec2 position;
  };
  // Expected positions are x = fx * 720 and y = (1 - fy) * 1280, as window y runs down and canvas
  // y up: a click at 0.25, 0.25 lands at 180, 960. Cases that give no pointer expect the 0, 0 of
  // an untouched FrameInput.
  const Case cases[] = {
      {"a left click",
       [](WindowTest& t) { t.Mouse(SDL_MOUSEBUTTONDOWN, 0.25f, 0.25f); },
       true,
       {180, 960}},
      {"a right click is no pointer-down",
       [](WindowTest& t) { t.Mouse(SDL_MOUSEBUTTONDOWN, 0.25f, 0.25f, 0, SDL_BUTTON_RIGHT); },
       false,
       {0, 0}},
      {"a mouse move",
       [](WindowTest& t) { t.Mouse(SDL_MOUSEMOTION, 0.75f, 0.5f); },
       false,
       {540, 640}},
      {"a finger",
       [](WindowTest& t) { t.Finger(SDL_FINGERDOWN, 7, 0.5f, 0.9f); },
       true,
       {360, 128}},
      {"a touch's copy as a mouse click is ignored",
       [](WindowTest& t) { t.Mouse(SDL_MOUSEBUTTONDOWN, 0.5f, 0.5f, SDL_TOUCH_MOUSEID); },
       false,
       {0, 0}},
      {"a second finger is no pointer",
       [](WindowTest& t) {
         t.Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
         t.Finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f);
         // If finger 2 were followed, the position would be 144, 1024 rather than finger 1's 360,
         // 640.
         t.Finger(SDL_FINGERMOTION, 2, 0.2f, 0.2f);
       },
       true,
       {360, 640}},
      {"a new first finger after the last one lifted",
       [](WindowTest& t) {
         t.Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
         // Without this lift finger 2 would be a second finger and be ignored, as in the case
         // above.
         t.Finger(SDL_FINGERUP, 1, 0.5f, 0.5f);
         t.Finger(SDL_FINGERDOWN, 2, 0.25f, 0.75f);
       },
       true,
       {180, 320}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes in the finger lifts the previous case pushed at its end, so the second Poll sees this
    // case's events alone.
    window->Poll(input);
    FrameInput fresh;
    c.push(*this);
    window->Poll(fresh);
    EXPECT_EQ(fresh.PointerWentDown(), c.wentDown);
    // Mouse positions are cut to whole window pixels, and in a window at most 800 high each of
    // those spans at least 1.6 canvas pixels, hence the margin.
    EXPECT_NEAR(fresh.PointerPosition().x, c.position.x, 3);
    EXPECT_NEAR(fresh.PointerPosition().y, c.position.y, 3);
    // Lifts every finger id the table uses, down or not, so that none is still held when the next
    // case puts down its first finger.
    Finger(SDL_FINGERUP, 1, 0, 0);
    Finger(SDL_FINGERUP, 2, 0, 0);
    Finger(SDL_FINGERUP, 7, 0, 0);
  }
}

TEST_F(WindowTest, MinimiseAndBackgroundPauseAndCloseQuits) {
  struct Case {
    const char* name;
    std::function<void(WindowTest&)> push;
    // True means pause, false means resume, and no value means nothing changed since the last
    // Poll.
    std::optional<bool> pause;
    bool quit;
  };
  const Case cases[] = {
      {"nothing", [](WindowTest&) {}, std::nullopt, false},
      {"minimised", [](WindowTest& t) { t.WindowEvent(SDL_WINDOWEVENT_MINIMIZED); }, true, false},
      {"restored", [](WindowTest& t) { t.WindowEvent(SDL_WINDOWEVENT_RESTORED); }, false, false},
      {"restored again is no news", [](WindowTest& t) { t.WindowEvent(SDL_WINDOWEVENT_RESTORED); },
       std::nullopt, false},
      {"sent to the background", [](WindowTest& t) { t.Plain(SDL_APP_WILLENTERBACKGROUND); }, true,
       false},
      {"back in the foreground", [](WindowTest& t) { t.Plain(SDL_APP_DIDENTERFOREGROUND); }, false,
       false},
      {"minimised and restored in one frame",
       [](WindowTest& t) {
         // The case before ended in the foreground, so both events in one Poll lead back to the
         // same state and there is nothing to report.
         t.WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
         t.WindowEvent(SDL_WINDOWEVENT_RESTORED);
       },
       std::nullopt, false},
      {"the window closed", [](WindowTest& t) { t.WindowEvent(SDL_WINDOWEVENT_CLOSE); },
       std::nullopt, true},
      {"asked to quit", [](WindowTest& t) { t.Plain(SDL_QUIT); }, std::nullopt, true},
  };
  for (const Case& c : cases) {  // in order: each case starts where the last one left off
    SCOPED_TRACE(c.name);
    c.push(*this);
    const Window::Events events = window->Poll(input);
    // Compares the optionals themselves, so a missing value does not pass for false.
    EXPECT_EQ(events.pause, c.pause);
    EXPECT_EQ(events.quit, c.quit);
  }
}

TEST_F(WindowTest, AScreenshotOfTheWindowHasTheWindowsPixels) {
  PictureLibrary pictures;
  Renderer renderer(window->renderer(), pictures, log);
  Scene scene{Services{}};
  scene.CreateObject("Main Camera")->AddComponent<Camera>();
  scene.Load();
  renderer.Draw(scene);
  const auto file = std::filesystem::path(::testing::TempDir()) / "window_test_shot.png";
  std::string error;
  ASSERT_TRUE(renderer.SaveScreenshot(file, &error)) << error;

  // A PNG opens with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
  // which puts the width at byte 16 and the height at byte 20. The zero fill makes a file that is
  // too short read as size 0 and fail.
  std::array<unsigned char, 24> head{};
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(head.data()), head.size());
  // PNG integers are big-endian: bytes 0, 0, 1, 176 make 256 + 176 = 432.
  const auto be32 = [&](int at) {
    return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
  };
  // The whole window's pixels (no high-density display here), not the 720 x 1280 canvas.
  EXPECT_EQ(be32(16), width);
  EXPECT_EQ(be32(20), height);
  std::filesystem::remove(file);
}

// The game starts the video before its first thread and opens the window later: the window must
// leave the video as it found it, and the video must end with the last of the two.
TEST(VideoAhead, HoldsTheVideoAcrossTheWindowAndEndsItWhenItGoes) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // Has to start with the video off: if something earlier in the process still held it, the final
  // check could not tell whether ahead let go.
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  auto ahead = std::make_unique<VideoAhead>();
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  RecordingLog log;
  std::string error;
  auto window = Window::Open("Rotunda test", log, &error);
  ASSERT_TRUE(window) << error;
  // SDL counts the starts and stops of each subsystem, so the video stays on as long as the window
  // gives back no more than it took.
  window.reset();
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the window took the video with it";
  ahead.reset();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// Without a GPU a GL is Mesa's software one, 65 MB heavier than SDL's software renderer for the
// same frames; a driver the user names is always the one asked for.
TEST(ChooseRenderer, TakesTheSoftwareRendererWhenNamedOrWhenThereIsNoGpu) {
  struct Case {
    const char* name;
    // Filled by position: the driver named, whether there is a GPU, and whether GL is forced to
    // software.
    RendererEnvironment environment;
    RendererKind kind;
  };
  const Case cases[] = {
      {"a GPU", {"", true, false}, RendererKind::Accelerated},
      {"no GPU", {"", false, false}, RendererKind::Software},
      {"a GPU with GL forced to software", {"", true, true}, RendererKind::Software},
      {"software named, with a GPU", {"software", true, false}, RendererKind::Software},
      {"software named in capitals", {"SOFTWARE", true, false}, RendererKind::Software},
      {"opengl named, without a GPU", {"opengl", false, false}, RendererKind::Accelerated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseRenderer(c.environment), c.kind);
  }
}

// The dummy video driver has no accelerated renderer, so this window is a software one whichever
// way it got there: its frames must not go through a hidden GL renderer, and it must still wait
// for the display's refresh (SDL simulates it) rather than spin.
TEST_F(WindowTest, ASoftwareWindowSkipsSdlsGlFramebufferAndKeepsVsync) {
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(window->renderer(), &info), 0);
  EXPECT_STREQ(info.name, "software");
  EXPECT_NE(info.flags & SDL_RENDERER_PRESENTVSYNC, 0u);
  // A value from the environment takes precedence in SDL_GetHint over a hint set at normal
  // priority, so with the variable set the hint would show the user's choice rather than the
  // window's.
  if (!std::getenv("SDL_FRAMEBUFFER_ACCELERATION")) {
    const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    ASSERT_NE(hint, nullptr);
    EXPECT_STREQ(hint, "0");
  }
}

}  // namespace
}  // namespace rotunda
