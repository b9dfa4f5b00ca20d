// The desktop window: a resizable portrait window showing the logical 720 x 1280 canvas scaled
// to fit, and its events turned into pointer input, pause and quit.
//
// [x] accelerated renderer with vsync, falling back to SDL's software renderer
// [x] SDL's software renderer straight away when SDL_RENDER_DRIVER says so or the machine has no
//     GPU (a GL there is Mesa's llvmpipe: some 65 MB more for the same frames)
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

// Which renderer the window asks SDL for, decided before any GL library is loaded: once Mesa is
// in, the peak memory is spent, whatever renderer follows.
enum class RendererKind { Accelerated, Software };
struct RendererEnvironment {
  std::string driverHint;         // SDL_RENDER_DRIVER as set (env or SDL hint); empty when unset
  bool gpuDevice = false;         // a /dev/dri or /dev/nvidia* device node exists
  bool forcedSoftwareGl = false;  // LIBGL_ALWAYS_SOFTWARE is set and not "0"
};
// The hint wins ("software" or any named accelerated driver); without one, no GPU (or a GL forced
// to software) means the software renderer.
RendererKind ChooseRenderer(const RendererEnvironment& environment);
RendererEnvironment ReadRendererEnvironment();  // from this process and machine

// SDL's video, started before the process has a second thread and held until this goes. As the
// video starts, X11 reads its locale's compose table, thousands of lines a character at a time
// through stdio, and stdio locks each of those reads once another thread exists: started after the
// store's writer, the window opened some 12 ms later. A failure here is left to Window::Open, which
// starts the video again and says why it cannot.
class VideoAhead {
 public:
  VideoAhead();
  ~VideoAhead();
  VideoAhead(const VideoAhead&) = delete;
  VideoAhead& operator=(const VideoAhead&) = delete;

 private:
  bool started_ = false;
};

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
