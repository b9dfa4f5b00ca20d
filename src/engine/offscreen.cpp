/*
 * Pairs an SDL surface in memory with a software renderer that draws into it, so finished pixels
 * can be read straight from the surface.
 */
#include "engine/offscreen.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "runtime/ui_layout.h"

namespace rotunda {

std::unique_ptr<OffscreenTarget> OffscreenTarget::Create(std::string* error) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kCanvasSize.x),
                                     static_cast<int>(kCanvasSize.y), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    if (error)
      *error = std::string("offscreen: cannot make a 720 x 1280 surface: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    if (error)
      *error = std::string("offscreen: cannot make a software renderer: ") + SDL_GetError();
    // No OffscreenTarget owns the surface yet, so it is freed by hand.
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return std::unique_ptr<OffscreenTarget>(new OffscreenTarget(surface, renderer));
}

OffscreenTarget::~OffscreenTarget() {
  // The renderer goes first because it draws into the surface.
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
}

int OffscreenTarget::width() const { return surface_->w; }
int OffscreenTarget::height() const { return surface_->h; }

// A result of 0 can also be a fully transparent black pixel inside the surface.
std::uint32_t OffscreenTarget::PixelAt(int x, int y) {
  if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return 0;
  SDL_RenderFlush(renderer_);  // the software renderer queues its drawing
  std::uint32_t pixel = 0;
  // `pitch` counts bytes per row and may include padding; with a pitch of 2880, pixel (2, 1)
  // starts at byte 2888.
  const auto* row = static_cast<const unsigned char*>(surface_->pixels) + y * surface_->pitch;
  std::memcpy(&pixel, row + x * sizeof(pixel), sizeof(pixel));
  return pixel;
}

}  // namespace rotunda
