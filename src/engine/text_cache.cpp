#include "engine/text_cache.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/font_files.h"
#include "platform/log.h"

namespace rotunda {
namespace {

constexpr int kMaxPixelSize = 512;  // larger asks are drawn at this size (textures stay small)

std::string Key(std::string_view text, int pixelSize, bool bold) {
  std::string key = std::to_string(pixelSize);
  key += bold ? 'b' : 'r';
  key += text;
  return key;
}

// A font file mapped read-only for the cache's life. Every pixel size opens its face from these
// bytes, so no size reads the file again through seeks and small reads, and only the tables and
// glyphs in use are ever paged in.
class MappedFont {
 public:
  explicit MappedFont(const std::string& path) {
#ifndef __EMSCRIPTEN__
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
      void* at =
          mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (at != MAP_FAILED) data_ = at, size_ = static_cast<std::size_t>(info.st_size);
    }
    close(fd);
#else
    (void)path;  // the page's files live in memory already
#endif
  }
  ~MappedFont() {
#ifndef __EMSCRIPTEN__
    if (data_) munmap(data_, size_);
#endif
  }
  MappedFont(const MappedFont&) = delete;
  MappedFont& operator=(const MappedFont&) = delete;

  // The face at `pixelSize`, from the mapping when there is one, else from the file.
  TTF_Font* Open(const std::string& path, int pixelSize) const {
    if (!data_) return TTF_OpenFont(path.c_str(), pixelSize);
    SDL_RWops* bytes = SDL_RWFromConstMem(data_, static_cast<int>(size_));
    return bytes ? TTF_OpenFontRW(bytes, 1, pixelSize) : nullptr;
  }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

struct TextCache::Impl {
  struct Entry {
    std::string key;
    TextTexture text;           // texture null: this text could not be rendered; not tried again
    std::int64_t lastUsed = 0;  // the frame that last asked for it
  };
  enum class Fonts { Unknown, Found, Missing };

  Impl(SDL_Renderer* r, Log& l, std::size_t c, std::filesystem::path k)
      : renderer(r), log(l), capacity(std::max<std::size_t>(c, 1)), keptIn(std::move(k)) {}
  ~Impl();

  bool FindFonts();
  TTF_Font* FontOf(int pixelSize, bool bold);
  TextTexture Render(const std::string& text, int pixelSize, bool bold);
  void Insert(std::string key, TextTexture text);
  void DropOldest();

  SDL_Renderer* renderer;  // not owned
  Log& log;
  std::size_t capacity;
  std::int64_t frame = 0;        // EndFrame calls so far
  std::filesystem::path keptIn;  // empty: the font look-up is not remembered
  Fonts fonts = Fonts::Unknown;
  bool ttfStarted = false;
  std::string files[2];  // regular, bold
  std::unique_ptr<MappedFont> mapped[2];
  // One face a weight, set to the size each use asks for: a face a size held a megabyte and a
  // half of faces for the sizes fitting tried, and opened one at each.
  TTF_Font* faces[2] = {nullptr, nullptr};  // regular, bold
  int faceSizes[2] = {0, 0};
  std::list<Entry> recent;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> byKey;
  std::unordered_map<std::string, FittedText> fitted;  // by text, size and box
};

TextCache::Impl::~Impl() {
  for (Entry& e : recent)
    if (e.text.texture) SDL_DestroyTexture(e.text.texture);
  for (TTF_Font* face : faces)
    if (face) TTF_CloseFont(face);
  if (ttfStarted) TTF_Quit();
}

// Looks the files up once, on the first text, so a run that draws no text never asks fontconfig.
bool TextCache::Impl::FindFonts() {
  if (fonts != Fonts::Unknown) return fonts == Fonts::Found;
  fonts = Fonts::Missing;
  for (bool bold : {false, true}) {
    const FontFile file = MatchFont(
        bold, keptIn.empty() ? keptIn : keptIn / (bold ? "font-bold.found" : "font-regular.found"));
    const char* weight = bold ? " (bold)" : "";
    if (file.path.empty()) {
      log.Error(std::string("text_cache: fontconfig found no font file for \"") + kFontFamily +
                "\"" + weight + "; install fonts-dejavu-core (or any font fontconfig lists with " +
                "fc-list); texts are not drawn");
      return false;
    }
    if (file.family != kFontFamily)
      log.Warning(std::string("text_cache: fontconfig has no \"") + kFontFamily + "\"" + weight +
                  "; using \"" + file.family + "\" from " + file.path +
                  "; install fonts-dejavu-core for the intended look");
    files[bold ? 1 : 0] = file.path;
    mapped[bold ? 1 : 0] = std::make_unique<MappedFont>(file.path);
  }
  // TTF_Init counts its callers, so each cache starts and quits it once.
  if (TTF_Init() != 0) {
    log.Error(std::string("text_cache: SDL_ttf did not start (") + TTF_GetError() +
              "); texts are not drawn");
    return false;
  }
  ttfStarted = true;
  fonts = Fonts::Found;
  return true;
}

TTF_Font* TextCache::Impl::FontOf(int pixelSize, bool bold) {
  const int weight = bold ? 1 : 0;
  TTF_Font*& face = faces[weight];
  if (face && faceSizes[weight] == pixelSize) return face;
  if (!face) {
    face = mapped[weight]->Open(files[weight], pixelSize);
    if (face) TTF_SetFontWrappedAlign(face, TTF_WRAPPED_ALIGN_CENTER);
  } else if (TTF_SetFontSize(face, pixelSize) != 0) {
    TTF_CloseFont(face);
    face = nullptr;
  }
  if (!face) {
    log.Error("text_cache: cannot open " + files[weight] + " at " + std::to_string(pixelSize) +
              " px (" + TTF_GetError() + "); check that the file is a readable TrueType font");
    return nullptr;
  }
  faceSizes[weight] = pixelSize;
  return face;
}

TextTexture TextCache::Impl::Render(const std::string& text, int pixelSize, bool bold) {
  TTF_Font* font = FontOf(pixelSize, bold);
  if (!font) return {};
  // Wrap length 0: new lines only at the text's own line breaks.
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
  if (!surface) {
    log.Warning("text_cache: cannot render \"" + text + "\" (" + TTF_GetError() +
                "); check that the text is UTF-8");
    return {};
  }
  TextTexture made{SDL_CreateTextureFromSurface(renderer, surface), surface->w, surface->h};
  SDL_FreeSurface(surface);
  if (!made.texture) {
    log.Warning("text_cache: cannot make a texture for \"" + text + "\" (" + SDL_GetError() + ")");
    return {};
  }
  SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
  return made;
}

void TextCache::Impl::Insert(std::string key, TextTexture text) {
  recent.push_front({key, text, frame});
  byKey.emplace(std::move(key), recent.begin());
  while (recent.size() > capacity) DropOldest();
}

void TextCache::Impl::DropOldest() {
  Entry& oldest = recent.back();
  if (oldest.text.texture) SDL_DestroyTexture(oldest.text.texture);
  byKey.erase(oldest.key);
  recent.pop_back();
}

TextCache::TextCache(SDL_Renderer* renderer, Log& log, std::size_t capacity,
                     std::filesystem::path keptIn)
    : impl_(std::make_unique<Impl>(renderer, log, capacity, std::move(keptIn))) {}

TextCache::~TextCache() = default;

TextTexture TextCache::Get(std::string_view text, int pixelSize, bool bold) {
  if (text.empty() || pixelSize <= 0 || !impl_->FindFonts()) return {};
  pixelSize = std::min(pixelSize, kMaxPixelSize);
  std::string key = Key(text, pixelSize, bold);
  if (auto it = impl_->byKey.find(key); it != impl_->byKey.end()) {
    impl_->recent.splice(impl_->recent.begin(), impl_->recent, it->second);
    it->second->lastUsed = impl_->frame;
    return it->second->text;
  }
  const TextTexture made = impl_->Render(std::string(text), pixelSize, bold);
  impl_->Insert(std::move(key), made);
  return made;
}

TextSize TextCache::Measure(std::string_view text, int pixelSize, bool bold) {
  if (text.empty() || pixelSize <= 0 || !impl_->FindFonts()) return {};
  TTF_Font* font = impl_->FontOf(std::min(pixelSize, kMaxPixelSize), bold);
  if (!font) return {};
  TextSize size;
  int lines = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line(text.substr(start, end - start));
    int w = 0, h = 0;
    if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, &h) == 0)
      size.width = std::max(size.width, w);
    ++lines;
    start = end + 1;
  }
  // As the wrapped rendering stacks them: a line skip apart, the last one a font height tall.
  size.height = (lines - 1) * TTF_FontLineSkip(font) + TTF_FontHeight(font);
  return size;
}

FittedText TextCache::Fit(std::string_view text, int pixelSize, bool bold, float maxWidth,
                          float maxHeight) {
  std::string key = Key(text, pixelSize, bold) + '\x1f' + std::to_string(std::lround(maxWidth)) +
                    'x' + std::to_string(std::lround(maxHeight));
  if (auto it = impl_->fitted.find(key); it != impl_->fitted.end()) return it->second;

  // The largest size at most `pixelSize` at which `form` fits.
  const auto largest = [&](const std::string& form) {
    FittedText fit{form, pixelSize, Measure(form, pixelSize, bold)};
    while (fit.pixelSize > 1 && (fit.size.width > maxWidth || fit.size.height > maxHeight)) {
      // Jump near the size that fits, then step down as rounding needs.
      const float scale = std::min(maxWidth / std::max(fit.size.width, 1),
                                   maxHeight / std::max(fit.size.height, 1));
      const int next = static_cast<int>(fit.pixelSize * std::min(scale, 1.0f));
      fit.pixelSize = std::clamp(next, 1, fit.pixelSize - 1);
      fit.size = Measure(form, fit.pixelSize, bold);
    }
    return fit;
  };
  FittedText best = largest(std::string(text));
  if (best.pixelSize < pixelSize) {
    // The longest line, broken at its space nearest its middle.
    std::size_t lineStart = 0, lineEnd = 0;
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      if (end - start > lineEnd - lineStart) lineStart = start, lineEnd = end;
      start = end + 1;
    }
    const long middle = static_cast<long>(lineStart + lineEnd) / 2;
    std::size_t split = std::string_view::npos;
    for (std::size_t i = lineStart; i < lineEnd; ++i) {
      if (text[i] != ' ') continue;
      const auto off = [&](std::size_t at) { return std::abs(static_cast<long>(at) - middle); };
      if (split == std::string_view::npos || off(i) < off(split)) split = i;
    }
    if (split != std::string_view::npos) {
      std::string twoLines(text);
      twoLines[split] = '\n';
      FittedText wrapped = largest(twoLines);
      if (wrapped.pixelSize > best.pixelSize) best = std::move(wrapped);
    }
  }
  if (impl_->fitted.size() > 4096) impl_->fitted.clear();
  impl_->fitted.emplace(std::move(key), best);
  return best;
}

// The list runs from the most recently used, so the unused ones are at its end.
void TextCache::EndFrame() {
  ++impl_->frame;
  while (!impl_->recent.empty() && impl_->frame - impl_->recent.back().lastUsed > kUnusedFrames)
    impl_->DropOldest();
}

bool TextCache::Holds(std::string_view text, int pixelSize, bool bold) const {
  return impl_->byKey.contains(Key(text, std::min(pixelSize, kMaxPixelSize), bold));
}

std::size_t TextCache::size() const { return impl_->recent.size(); }

std::size_t TextCache::capacity() const { return impl_->capacity; }

}  // namespace rotunda
