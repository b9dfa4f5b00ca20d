// Rendered texts as textures: SDL2_ttf over the DejaVu Sans files that fontconfig finds. Texts are
// rendered white and colour-modulated when drawn, so one texture serves every colour.
//
// [x] fonts opened once per pixel size and weight, on first use
// [x] textures keyed by (text, pixel size, bold); the least recently used beyond the capacity go
// [x] no font found: one error line, then every text is skipped
// [ ] wrapping to a width; only line breaks in the text start new lines (centred)
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

struct SDL_Renderer;
struct SDL_Texture;

namespace rotunda {

class Log;

struct TextTexture {
  SDL_Texture* texture = nullptr;  // owned by the cache; null when nothing can be drawn
  int width = 0;                   // pixels
  int height = 0;
};

class TextCache {
 public:
  // `renderer` and `log` are not owned and outlive the cache.
  TextCache(SDL_Renderer* renderer, Log& log, std::size_t capacity = 256);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // White text of `pixelSize` (the font's point size, in pixels). Empty for an empty text or when
  // no font is found. The texture stays valid for at least `capacity` further look-ups.
  TextTexture Get(std::string_view text, int pixelSize, bool bold);

  // Whether that text's texture is held now.
  bool Holds(std::string_view text, int pixelSize, bool bold) const;
  std::size_t size() const;  // textures held
  std::size_t capacity() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rotunda
