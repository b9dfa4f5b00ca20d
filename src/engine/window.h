// The desktop window: a resizable portrait window showing the logical 720 x 1280 canvas scaled
// to fit, and its events turned into pointer input, pause and quit.
//
// [x] accelerated renderer with vsync, falling back to SDL's software renderer
// [x] left mouse button and the first finger as the one pointer (touch-made mouse events ignored)
// [x] minimise / restore and the phone's background / foreground as pause / resume
// [ ] keyboard input, several pointers
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct SDL_Renderer;
struct SDL_Window;

namespace rotunda {

class FrameInput;
class Log;

class Window {
 public:
  // Starts SDL's video and opens the window; null, with the reason in *error, when it cannot.
  // `log` is not owned and outlives the window.
  static std::unique_ptr<Window> Open(std::string_view title, Log& log, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Renderer* renderer() { return renderer_; }

  struct Events {
    bool quit = false;          // the window was closed or the program asked to quit
    std::optional<bool> pause;  // set when the application was paused (true) or resumed (false)
  };
  // Takes every waiting event. Pointer-downs and moves go into `input` in canvas pixels (origin
  // bottom-left, y up); call input.BeginFrame() before, once a frame.
  Events Poll(FrameInput& input);
  void Present();

 private:
  Window(SDL_Window* window, SDL_Renderer* renderer) : window_(window), renderer_(renderer) {}

  SDL_Window* window_;                  // owned
  SDL_Renderer* renderer_;              // owned
  std::optional<std::int64_t> finger_;  // the finger that is the pointer while it is down
  bool paused_ = false;
};

}  // namespace rotunda
