#include "engine/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/log.h"
#include "runtime/frame_input.h"
#include "runtime/ui_layout.h"

namespace rotunda {
namespace {

constexpr int kOpenHeight = 800;  // pixels, when the display has room; the width keeps 9:16

// Logical target pixels (top-left, y down) to canvas pixels (bottom-left, y up).
Vec2 ToCanvas(float x, float y) { return {x, kCanvasSize.y - y}; }

SDL_Point OpeningSize() {
  int height = kOpenHeight;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0)
    height = std::min(height, usable.h * 9 / 10);  // leave room for the title bar
  height = std::max(height, 160);
  return {height * static_cast<int>(kCanvasSize.x) / static_cast<int>(kCanvasSize.y), height};
}

bool HasEntries(const char* folder) {
  std::error_code error;
  return std::filesystem::directory_iterator(folder, error) !=
         std::filesystem::directory_iterator();
}

// SDL would otherwise show the software renderer's frames through a hidden accelerated renderer
// (GL on X11), loading Mesa all the same; SDL_FRAMEBUFFER_ACCELERATION in the environment still
// wins. The software renderer has no vsync of its own: SDL then waits out the display's refresh
// in each present, so the game still runs one frame a refresh rather than as fast as it can.
SDL_Renderer* CreateSoftwareRenderer(SDL_Window* window) {
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer) SDL_RenderSetVSync(renderer, 1);
  return renderer;
}

}  // namespace

RendererKind ChooseRenderer(const RendererEnvironment& environment) {
  if (!environment.driverHint.empty())
    return SDL_strcasecmp(environment.driverHint.c_str(), "software") == 0
               ? RendererKind::Software
               : RendererKind::Accelerated;
  if (!environment.gpuDevice || environment.forcedSoftwareGl) return RendererKind::Software;
  return RendererKind::Accelerated;
}

RendererEnvironment ReadRendererEnvironment() {
  RendererEnvironment environment;
  if (const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER)) environment.driverHint = hint;
  std::error_code error;
  environment.gpuDevice = HasEntries("/dev/dri") ||
                          std::filesystem::exists("/dev/nvidiactl", error) ||
                          std::filesystem::exists("/dev/nvidia0", error);
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  environment.forcedSoftwareGl = forced && *forced && std::string(forced) != "0";
  return environment;
}

VideoAhead::VideoAhead() : started_(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {}

VideoAhead::~VideoAhead() {
  if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::unique_ptr<Window> Window::Open(std::string_view title, Log& log, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = "window: " + why + " (" + SDL_GetError() + ")";
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return fail("SDL video did not start; set SDL_VIDEODRIVER (x11, wayland) or run --headless");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

  const SDL_Point size = OpeningSize();
  SDL_Window* window =
      SDL_CreateWindow(std::string(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       size.x, size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    auto result = fail("cannot open a window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return result;
  }
  const RendererEnvironment environment = ReadRendererEnvironment();
  SDL_Renderer* renderer = nullptr;
  if (ChooseRenderer(environment) == RendererKind::Accelerated) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer)
      log.Warning(std::string("window: no accelerated renderer (") + SDL_GetError() +
                  "); drawing in software");
  } else if (environment.driverHint.empty()) {
    log.Info(std::string("window: ") +
             (environment.gpuDevice ? "LIBGL_ALWAYS_SOFTWARE is set" : "no GPU (no /dev/dri)") +
             ", so drawing with SDL's software renderer; SDL_RENDER_DRIVER=opengl uses GL anyway");
  }
  if (!renderer) renderer = CreateSoftwareRenderer(window);
  if (!renderer) {
    auto result = fail("cannot make a renderer for the window");
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return result;
  }
  SDL_RenderSetLogicalSize(renderer, static_cast<int>(kCanvasSize.x),
                           static_cast<int>(kCanvasSize.y));
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) == 0)
    log.Info("window: " + std::to_string(size.x) + " x " + std::to_string(size.y) + ", renderer " +
             info.name);
  return std::unique_ptr<Window>(new Window(window, renderer));
}

Window::~Window() {
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// The renderer's own event watch has already put mouse positions in logical pixels and finger
// positions in 0..1 of the logical view, since a logical size is set.
Window::Events Window::Poll(FrameInput& input) {
  Events events;
  const bool wasPaused = paused_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        events.quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) events.quit = true;
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) paused_ = true;
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) paused_ = false;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        paused_ = true;
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        paused_ = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Touches also arrive as mouse events; the finger events below handle them.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          input.PointerDown(ToCanvas(e.button.x, e.button.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          input.PointerUp(ToCanvas(e.button.x, e.button.y));
        break;
      case SDL_MOUSEWHEEL:
        if (e.wheel.which != SDL_TOUCH_MOUSEID)
          input.Wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY
                                                                  : e.wheel.preciseY);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID)
          input.PointerMoved(ToCanvas(e.motion.x, e.motion.y));
        break;
      case SDL_FINGERDOWN:
        if (finger_) break;  // a second finger is not a pointer
        finger_ = e.tfinger.fingerId;
        input.PointerDown(ToCanvas(e.tfinger.x * kCanvasSize.x, e.tfinger.y * kCanvasSize.y));
        break;
      case SDL_FINGERMOTION:
        if (finger_ == e.tfinger.fingerId)
          input.PointerMoved(ToCanvas(e.tfinger.x * kCanvasSize.x, e.tfinger.y * kCanvasSize.y));
        break;
      case SDL_FINGERUP:
        if (finger_ == e.tfinger.fingerId) {
          finger_.reset();
          input.PointerUp(ToCanvas(e.tfinger.x * kCanvasSize.x, e.tfinger.y * kCanvasSize.y));
        }
        break;
      default:
        break;
    }
  }
  // A minimise and restore within one poll is no pause at all.
  if (paused_ != wasPaused) events.pause = paused_;
  return events;
}

void Window::Present() { SDL_RenderPresent(renderer_); }

}  // namespace rotunda
