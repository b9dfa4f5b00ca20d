// A drawing target without a display: a 720 x 1280 ARGB surface behind SDL's software renderer,
// for headless runs, screenshots and tests.
//
// [x] needs no video driver (no SDL_Init of video)
// [x] direct pixel reads for checks
// [ ] presenting; nothing is shown
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Surface;

namespace rotunda {

class OffscreenTarget {
 public:
  // Null, with the reason in *error, when SDL cannot make the surface or the renderer.
  static std::unique_ptr<OffscreenTarget> Create(std::string* error);
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  SDL_Renderer* renderer() { return renderer_; }
  int width() const;   // 720
  int height() const;  // 1280
  // The pixel at (x, y) from the top-left as 0xAARRGGBB, after the queued drawing is done;
  // 0 outside the surface.
  std::uint32_t PixelAt(int x, int y);

 private:
  OffscreenTarget(SDL_Surface* surface, SDL_Renderer* renderer)
      : surface_(surface), renderer_(renderer) {}

  SDL_Surface* surface_;    // owned
  SDL_Renderer* renderer_;  // owned; draws into surface_
};

}  // namespace rotunda
