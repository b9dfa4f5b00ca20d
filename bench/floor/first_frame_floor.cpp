// The floor of the start-up figure: a bare SDL2 program that opens a window of the game's size
// with the renderer the game would choose, clears and presents one frame, and exits. It marks
// the present on ROTUNDA_TIMESTAMP_FD as the game does, so that both are timed alike from outside.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

// As the game opens its window: 800 pixels high where the display has room, 9:16.
SDL_Point OpeningSize() {
  int height = 800;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0)
    height = std::min(height, usable.h * 9 / 10);
  height = std::max(height, 160);
  return {height * 720 / 1280, height};
}

// As the game chooses: SDL_RENDER_DRIVER wins; without a GPU, SDL's software renderer.
bool Accelerated() {
  if (const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER))
    return SDL_strcasecmp(hint, "software") != 0;
  std::error_code error;
  const bool gpu = std::filesystem::directory_iterator("/dev/dri", error) !=
                       std::filesystem::directory_iterator() ||
                   std::filesystem::exists("/dev/nvidiactl", error);
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return gpu && !(forced && *forced && std::string(forced) != "0");
}

void Mark(const char* moment) {
  const char* fd = std::getenv("ROTUNDA_TIMESTAMP_FD");
  if (!fd) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  dprintf(std::atoi(fd), "%s %lld\n", moment,
          static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "first_frame_floor: %s\n", SDL_GetError());
    return 1;
  }
  const SDL_Point size = OpeningSize();
  SDL_Window* window =
      SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    std::fprintf(stderr, "first_frame_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Renderer* renderer = nullptr;
  if (Accelerated()) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  } else {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer) SDL_RenderSetVSync(renderer, 1);
  }
  if (!renderer) {
    std::fprintf(stderr, "first_frame_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RenderSetLogicalSize(renderer, 720, 1280);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  Mark("first-present");
  Mark("last-frame");
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
