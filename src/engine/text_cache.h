// Rendered texts as textures: SDL2_ttf over the DejaVu Sans files that fontconfig finds. Texts are
// rendered white and colour-modulated when drawn, so one texture serves every colour.
//
// [x] one face a weight, opened on first use from the file mapped once, sized as each use asks
// [x] textures keyed by (text, pixel size, bold); the least recently used beyond the capacity go,
//     and any not drawn for two seconds
// [x] no font found: one error line, then every text is skipped
// [x] fitting a box: shrunk, or broken over two lines at a space when that keeps it larger
// [ ] wrapping over more lines than one added break
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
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

struct TextSize {
  int width = 0;  // pixels
  int height = 0;
};

// A text as it fits a box: the text to draw (maybe with a line break put in) and its size.
struct FittedText {
  std::string text;
  int pixelSize = 0;
  TextSize size;
};

class TextCache {
 public:
  // `renderer` and `log` are not owned and outlive the cache. A `keptIn` folder remembers which
  // font files were found, for the next start.
  TextCache(SDL_Renderer* renderer, Log& log, std::size_t capacity = 256,
            std::filesystem::path keptIn = {});
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // White text of `pixelSize` (the font's point size, in pixels). Empty for an empty text or when
  // no font is found. The texture stays valid for at least `capacity` further look-ups.
  TextTexture Get(std::string_view text, int pixelSize, bool bold);

  // The size the text takes at `pixelSize`; each line break starts a new line. Zero when no font
  // is found. Needs no renderer.
  TextSize Measure(std::string_view text, int pixelSize, bool bold);
  // The largest form of `text`, at most `pixelSize`, that fits maxWidth x maxHeight pixels: the
  // text as it is, shrunk as needed, or with its longest line broken at the space nearest that
  // line's middle when that leaves it larger. Needs no renderer; remembered, so drawing a label
  // each frame is cheap.
  FittedText Fit(std::string_view text, int pixelSize, bool bold, float maxWidth, float maxHeight);

  // Ends a frame: a text not asked for in the last kUnusedFrames frames gives its texture back,
  // so that a clock or a score does not keep every value it showed until the capacity is full.
  void EndFrame();
  static constexpr std::int64_t kUnusedFrames = 120;

  // Whether that text's texture is held now.
  bool Holds(std::string_view text, int pixelSize, bool bold) const;
  std::size_t size() const;  // textures held
  std::size_t capacity() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rotunda
