// Sections: pictures · canvases (images, texts) · the world (sprites, the spline band, world
// texts) · the frame · screenshots
#include "engine/renderer.h"

#include <SDL2/SDL.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/cairo_painter.h"
#include "engine/first_pictures.h"
#include "engine/picture_cache.h"
#include "engine/text_cache.h"
#include "platform/log.h"
#include "platform/painter.h"
#include "runtime/drawing.h"
#include "runtime/scene.h"
#include "runtime/ui.h"
#include "runtime/ui_layout.h"

namespace rotunda {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// A spline segment is cut into at most this many texture repeats; a thinner picture stretches.
constexpr float kMaxRepeatsPerSegment = 256.0f;
// Sharp corners of the band would shoot far out; the miter is cut at this many half-thicknesses.
constexpr float kMaxMiter = 4.0f;

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

SDL_Color ToSdl(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

// Canvas pixels (origin bottom-left, y up) to the target's logical pixels (top-left, y down).
SDL_FPoint FromCanvas(Vec2 p) { return {p.x, kCanvasSize.y - p.y}; }

Vec2 Normalized(Vec2 v) {
  const float length = v.Length();
  return length > 0.0f ? v * (1.0f / length) : Vec2{};
}

float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// World units to the target's logical pixels through the orthographic camera.
struct View {
  Vec2 eye;             // world position the view centres on
  float turn = 0.0f;    // the camera's rotation, degrees counterclockwise
  float pixelsPerUnit;  // 640 / orthographicSize

  SDL_FPoint ToScreen(Vec2 world) const {
    const Vec2 r = Rotated(world - eye, -turn);
    return {kCanvasSize.x / 2 + r.x * pixelsPerUnit, kCanvasSize.y / 2 - r.y * pixelsPerUnit};
  }
  // SDL turns clockwise on screen; the world turns counterclockwise.
  double ScreenAngle(float worldDegrees) const { return -(worldDegrees - turn); }
};

struct Picture {
  SDL_Texture* texture = nullptr;  // owned; null when the picture is unknown or could not be made
  int width = 0;
  int height = 0;
  bool opaque = false;         // every pixel fully opaque
  bool released = false;       // made once, its texture let go while unused; made again when drawn
  bool kept = false;           // the picture cache holds it, so making it again is a file read
  std::int64_t lastDrawn = 0;  // the Draw call that last used it
};

// A large picture (a full-screen background is 3.7 MB) that no frame has drawn for a while gives
// its texture back. The game shows one room's background at a time, and ten rooms come round in
// turn, several within five seconds when runs are short: keeping each for long holds three or
// four backgrounds at once. One the picture cache holds comes back with a file read of a
// millisecond or two, so it goes after half a second; repainting one costs tens of milliseconds,
// so an unkept one stays five seconds.
constexpr std::size_t kLargePictureBytes = 1 << 20;
constexpr std::int64_t kUnusedFramesBeforeRelease = 300;     // five seconds at 60 frames a second
constexpr std::int64_t kUnusedFramesBeforeReleaseKept = 30;  // half a second

bool AllOpaque(std::span<const std::uint32_t> pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p >> 24 == 0xff; });
}

// Blended textured triangles cost about three times as much as copied ones in SDL's software
// renderer; an opaque picture drawn at full opacity is copied instead, which looks the same.
void SetBlend(const Picture& picture, Uint8 alpha) {
  SDL_SetTextureBlendMode(
      picture.texture, picture.opaque && alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

// Triangles for one SDL_RenderGeometry call.
struct Mesh {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;

  void Clear() {
    vertices.clear();
    indices.clear();
  }
  // a b c d go round the quad.
  void AddQuad(const std::array<SDL_Vertex, 4>& q) {
    const int base = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), q.begin(), q.end());
    for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
  }
};

SDL_Vertex Vertex(SDL_FPoint at, SDL_Color color, float u, float v) { return {at, color, {u, v}}; }

}  // namespace

struct Renderer::Impl {
  Impl(SDL_Renderer* t, const PictureLibrary& p, Log& l, PictureCache* c)
      : target(t),
        pictures(p),
        log(l),
        cache(c),
        text(t, l, 256, c && c->usable() ? c->folder() : std::filesystem::path{}) {}
  ~Impl() {
    for (auto& [name, picture] : made)
      if (picture.texture) SDL_DestroyTexture(picture.texture);
  }

  const Picture* PictureOf(const std::string& name, const SceneObject& user);
  void WarnOnce(const std::string& key, const std::string& line);
  void Render(SDL_Texture* texture, const Mesh& mesh);

  void DrawCanvas(const Canvas& canvas);
  // `shade` darkens the colour (1 keeps it); `scale` is the widget's own scale, applied after a
  // kept aspect is fitted (a card squashed to its edge stays as tall).
  void DrawImage(const Image& image, const Rect& rect, float shade = 1.0f, Vec2 scale = {1, 1});
  void DrawRadial(const Image& image, const Rect& rect, SDL_Texture* texture);
  void DrawText(const Text& text, const Rect& rect, Vec2 scale);

  void DrawWorld(const Scene& scene, const Camera& camera);
  void DrawSprite(const SpriteRenderer& sprite, const View& view);
  void DrawSpline(const SplineSprite& spline, const View& view);
  void DrawWorldText(const WorldText& text, const View& view);

  SDL_Renderer* target;  // not owned
  const PictureLibrary& pictures;
  Log& log;
  PictureCache* cache;                   // not owned; null: every picture is painted
  std::unique_ptr<FirstPictures> first;  // painted ahead for the first frame; null after it
  TextCache text;
  std::unordered_map<std::string, Picture> made;  // by picture name, unknown ones too
  std::int64_t draws = 0;                         // Draw calls so far
  void ReleaseUnusedLargePictures();
  // Kept ones only: they come back with a file read. Made in this frame count as drawn.
  void ReleaseLargePicturesNotDrawnThisFrame();
  std::unordered_set<std::string> warned;
  Mesh mesh;  // scratch, kept to spare the allocations each frame
  std::vector<std::pair<SDL_Texture*, Mesh>> bands;
};

// --- Pictures ---------------------------------------------------------------------------------

void Renderer::Impl::WarnOnce(const std::string& key, const std::string& line) {
  if (warned.insert(key).second) log.Warning(line);
}

const Picture* Renderer::Impl::PictureOf(const std::string& name, const SceneObject& user) {
  if (auto it = made.find(name); it != made.end() && !it->second.released) {
    it->second.lastDrawn = draws;
    return it->second.texture ? &it->second : nullptr;
  }
  Picture& picture = made[name];
  const PictureDef* def = pictures.Find(name);
  // A background replacing another: the old one goes before the new one is made, so the two
  // are never held at once.
  if (def && static_cast<std::size_t>(def->width) * def->height * 4 >= kLargePictureBytes)
    ReleaseLargePicturesNotDrawnThisFrame();
  if (!def) {
    WarnOnce("picture:" + name, "renderer: no picture named \"" + name + "\" (drawn by \"" +
                                    user.name() +
                                    "\"); add it to the PictureLibrary or fix the sprite name");
    return nullptr;
  }
  // A kept copy is read straight from its file; otherwise Cairo paints it.
  const std::optional<PictureCache::Kept> stored =
      cache ? cache->Load(name, def->width, def->height) : std::nullopt;
  std::vector<std::uint32_t> painted;
  if (!stored && first)
    if (auto ahead = first->Take(name)) painted = std::move(*ahead);
  if (!stored && painted.empty()) {
    painted = CairoPainter::PaintPicture(*def);
    if (painted.empty()) {
      WarnOnce("picture:" + name, "renderer: picture \"" + name + "\" is " +
                                      std::to_string(def->width) + " x " +
                                      std::to_string(def->height) +
                                      " pixels; give its PictureDef a width and height above 0");
      return nullptr;
    }
    UnpremultiplyPixels(painted);
  }
  const std::span<const std::uint32_t> pixels = stored ? stored->pixels() : painted;
  const bool kept = stored || (cache && cache->usable());
  SDL_Texture* texture = SDL_CreateTexture(target, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, def->width, def->height);
  if (!texture || SDL_UpdateTexture(texture, nullptr, pixels.data(), def->width * 4) != 0) {
    WarnOnce("picture:" + name, "renderer: cannot make a texture of picture \"" + name + "\" (" +
                                    SDL_GetError() + ")");
    if (texture) SDL_DestroyTexture(texture);
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  picture = {texture, def->width, def->height, AllOpaque(pixels), false, kept, draws};
  if (!stored && cache) cache->Store(name, def->width, def->height, std::move(painted));
  return &picture;
}

void Renderer::Impl::ReleaseLargePicturesNotDrawnThisFrame() {
  for (auto& [name, picture] : made) {
    const std::size_t bytes = static_cast<std::size_t>(picture.width) * picture.height * 4;
    if (!picture.texture || !picture.kept || bytes < kLargePictureBytes ||
        picture.lastDrawn == draws)
      continue;
    SDL_DestroyTexture(picture.texture);
    picture.texture = nullptr;
    picture.released = true;
  }
}

void Renderer::Impl::ReleaseUnusedLargePictures() {
  for (auto& [name, picture] : made) {
    const std::size_t bytes = static_cast<std::size_t>(picture.width) * picture.height * 4;
    const std::int64_t unusedFrames =
        picture.kept ? kUnusedFramesBeforeReleaseKept : kUnusedFramesBeforeRelease;
    if (!picture.texture || bytes < kLargePictureBytes || draws - picture.lastDrawn < unusedFrames)
      continue;
    SDL_DestroyTexture(picture.texture);
    picture.texture = nullptr;
    picture.released = true;
  }
}

void Renderer::Impl::Render(SDL_Texture* texture, const Mesh& m) {
  if (m.indices.empty()) return;
  SDL_RenderGeometry(target, texture, m.vertices.data(), static_cast<int>(m.vertices.size()),
                     m.indices.data(), static_cast<int>(m.indices.size()));
}

// --- Canvases ---------------------------------------------------------------------------------

namespace {

// The Button or Toggle held down on `object` or above it within the canvas; null when none is.
const SceneObject* PressedControlOf(const SceneObject& object, const SceneObject* canvas) {
  for (const SceneObject* o = &object; o && o != canvas; o = o->parent()) {
    if (const auto* b = o->GetComponent<Button>(); b && b->pressed) return o;
    if (const auto* t = o->GetComponent<Toggle>(); t && t->pressed) return o;
  }
  return nullptr;
}

// A held control draws a little smaller and darker, as a key pressed in.
constexpr float kPressedScale = 0.94f;
constexpr float kPressedShade = 0.78f;

Rect PressedIn(const Rect& r, const Rect& control) {
  const float cx = control.x + control.width / 2, cy = control.y + control.height / 2;
  return {cx + (r.x - cx) * kPressedScale, cy + (r.y - cy) * kPressedScale, r.width * kPressedScale,
          r.height * kPressedScale};
}

}  // namespace

void Renderer::Impl::DrawCanvas(const Canvas& canvas) {
  for (const SceneObject* object : WidgetObjectsInDrawOrder(canvas)) {
    // An open panel dims all that was drawn before it.
    if (const Overlay* panel = OpenOverlayAt(*object); panel && panel->dim > 0.0f) {
      const SDL_FPoint topLeft = FromCanvas({0, kCanvasSize.y});
      const SDL_FPoint bottomRight = FromCanvas({kCanvasSize.x, 0});
      const SDL_FRect all{topLeft.x, topLeft.y, bottomRight.x - topLeft.x,
                          bottomRight.y - topLeft.y};
      SDL_SetRenderDrawColor(target, 0, 0, 0, ToByte(panel->dim));
      SDL_RenderFillRectF(target, &all);
    }
    const auto* image = object->GetComponent<Image>();
    const auto* label = object->GetComponent<Text>();
    const bool drawImage = image && image->isActiveAndEnabled();
    const bool drawText = label && label->isActiveAndEnabled() && !label->text.empty();
    if (!drawImage && !drawText) continue;
    Rect rect = LayoutRect(*object);
    Vec2 scale = LayoutScale(*object);
    const SceneObject* pressed = PressedControlOf(*object, canvas.gameObject());
    if (pressed) {
      rect = PressedIn(rect, LayoutRect(*pressed));
      scale = scale * kPressedScale;
    }
    if (drawImage) DrawImage(*image, rect, pressed ? kPressedShade : 1.0f, scale);
    if (drawText) DrawText(*label, rect, scale);
  }
}

void Renderer::Impl::DrawImage(const Image& image, const Rect& area, float shade, Vec2 scale) {
  SDL_Texture* texture = nullptr;
  Rect placed = area;
  if (!image.sprite.empty()) {
    const Picture* picture = PictureOf(image.sprite, *image.gameObject());
    if (!picture) return;
    texture = picture->texture;
    SetBlend(*picture, ToByte(image.color.a));
    if (image.preserveAspect && picture->width > 0 && picture->height > 0) {
      const float sx = std::max(std::abs(scale.x), 1e-3f), sy = std::max(std::abs(scale.y), 1e-3f);
      const float fit =
          std::min(area.width / sx / picture->width, area.height / sy / picture->height);
      placed.width = picture->width * fit * sx;
      placed.height = picture->height * fit * sy;
      placed.x = area.x + (area.width - placed.width) / 2;
      placed.y = area.y + (area.height - placed.height) / 2;
    }
  }
  const Rect& rect = placed;  // from here on, the rectangle the picture fills
  const float fill = image.filled ? std::clamp(image.fillAmount, 0.0f, 1.0f) : 1.0f;
  if (fill <= 0.0f || rect.width <= 0.0f || rect.height <= 0.0f) return;
  if (image.filled && image.fillMethod == FillMethod::Radial360 && fill < 1.0f)
    return DrawRadial(image, rect, texture);

  // The shown part in canvas pixels and in the picture's 0..1 coordinates (v down).
  Rect shown = rect;
  float u1 = 1.0f, v0 = 0.0f;
  if (image.filled && image.fillMethod == FillMethod::Horizontal) {
    shown.width *= fill;  // from the left
    u1 = fill;
  } else if (image.filled && image.fillMethod == FillMethod::Vertical) {
    shown.height *= fill;  // from the bottom
    v0 = 1.0f - fill;
  }
  const SDL_Color color =
      ToSdl({image.color.r * shade, image.color.g * shade, image.color.b * shade, image.color.a});
  const SDL_FPoint topLeft = FromCanvas({shown.x, shown.y + shown.height});
  const SDL_FPoint bottomRight = FromCanvas({shown.x + shown.width, shown.y});
  mesh.Clear();
  mesh.AddQuad({Vertex(topLeft, color, 0, v0), Vertex({bottomRight.x, topLeft.y}, color, u1, v0),
                Vertex(bottomRight, color, u1, 1),
                Vertex({topLeft.x, bottomRight.y}, color, 0, 1)});
  Render(texture, mesh);
}

// A fan from the centre, sweeping clockwise from the bottom by fillAmount of a full turn. The
// angles are taken on the unit square and stretched onto the rectangle, so a quarter fill is a
// quarter of the picture whatever its shape.
void Renderer::Impl::DrawRadial(const Image& image, const Rect& rect, SDL_Texture* texture) {
  const SDL_Color color = ToSdl(image.color);
  const auto at = [&](Vec2 square) {  // square: -1..1, y up
    const Vec2 canvas{rect.x + (square.x + 1) / 2 * rect.width,
                      rect.y + (square.y + 1) / 2 * rect.height};
    return Vertex(FromCanvas(canvas), color, (square.x + 1) / 2, (1 - square.y) / 2);
  };
  const auto edge = [](float degrees) {  // where the ray at `degrees` clockwise from down leaves
    const float r = degrees * kPi / 180.0f;
    const Vec2 d{-std::sin(r), -std::cos(r)};
    return d * (1.0f / std::max(std::abs(d.x), std::abs(d.y)));
  };
  const float sweep = 360.0f * std::clamp(image.fillAmount, 0.0f, 1.0f);
  mesh.Clear();
  mesh.vertices.push_back(at({0, 0}));
  mesh.vertices.push_back(at(edge(0)));
  // The rectangle's outline bends only at its corners (45°, 135°, ... from down).
  for (float corner = 45.0f; corner < sweep; corner += 90.0f)
    mesh.vertices.push_back(at(edge(corner)));
  mesh.vertices.push_back(at(edge(sweep)));
  for (int i = 1; i + 1 < static_cast<int>(mesh.vertices.size()); ++i)
    mesh.indices.insert(mesh.indices.end(), {0, i, i + 1});
  Render(texture, mesh);
}

void Renderer::Impl::DrawText(const Text& label, const Rect& rect, Vec2 scale) {
  // Fitted in the label's own pixels, before its scale.
  const float sx = std::max(std::abs(scale.x), 1e-3f), sy = std::max(std::abs(scale.y), 1e-3f);
  const FittedText fit = text.Fit(label.text, static_cast<int>(std::lround(label.fontSize)),
                                  label.bold, rect.width / sx, rect.height / sy);
  const TextTexture t = text.Get(fit.text, fit.pixelSize, label.bold);
  if (!t.texture) return;
  const float w = t.width * std::abs(scale.x), h = t.height * std::abs(scale.y);
  float x = rect.x + (rect.width - w) / 2;
  if (label.alignment == TextAlignment::Left) x = rect.x;
  if (label.alignment == TextAlignment::Right) x = rect.x + rect.width - w;
  const SDL_FPoint topLeft = FromCanvas({x, rect.y + rect.height / 2 + h / 2});  // middle
  const SDL_FRect dst{topLeft.x, topLeft.y, w, h};
  const SDL_Color c = ToSdl(label.color);
  SDL_SetTextureColorMod(t.texture, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(t.texture, c.a);
  SDL_RenderCopyF(target, t.texture, nullptr, &dst);
}

// --- The world --------------------------------------------------------------------------------

void Renderer::Impl::DrawWorld(const Scene& scene, const Camera& camera) {
  const SceneObject& eye = *camera.gameObject();
  const Vec3 at = eye.position() + camera.shakeOffset;
  const float size =
      camera.orthographicSize > 0.0f ? camera.orthographicSize : Camera{}.orthographicSize;
  const View view{at.xy(), eye.rotation() + camera.shakeRotation, kCanvasSize.y / 2 / size};

  struct Drawable {
    int sortingOrder;
    const Component* component;
  };
  std::vector<Drawable> drawables;
  for (const Component* c : scene.Order()) {
    if (!c->isActiveAndEnabled()) continue;
    if (const auto* s = dynamic_cast<const SpriteRenderer*>(c)) {
      if (!s->sprite.empty()) drawables.push_back({s->sortingOrder, c});
    } else if (const auto* b = dynamic_cast<const SplineSprite*>(c)) {
      drawables.push_back({b->sortingOrder, c});
    } else if (const auto* t = dynamic_cast<const WorldText*>(c)) {
      if (!t->text.empty()) drawables.push_back({t->sortingOrder, c});
    }
  }
  std::stable_sort(drawables.begin(), drawables.end(), [](const Drawable& a, const Drawable& b) {
    return a.sortingOrder < b.sortingOrder;
  });
  for (const Drawable& d : drawables) {
    if (const auto* s = dynamic_cast<const SpriteRenderer*>(d.component)) {
      DrawSprite(*s, view);
    } else if (const auto* b = dynamic_cast<const SplineSprite*>(d.component)) {
      DrawSpline(*b, view);
    } else {
      DrawWorldText(static_cast<const WorldText&>(*d.component), view);
    }
  }
}

void Renderer::Impl::DrawSprite(const SpriteRenderer& sprite, const View& view) {
  const SceneObject& object = *sprite.gameObject();
  const Picture* picture = PictureOf(sprite.sprite, object);
  if (!picture) return;
  const Vec3 scale = object.lossyScale();
  const float w = sprite.size.x * std::abs(scale.x) * view.pixelsPerUnit;
  const float h = sprite.size.y * std::abs(scale.y) * view.pixelsPerUnit;
  if (w <= 0.0f || h <= 0.0f) return;
  const SDL_FPoint centre = view.ToScreen(object.position().xy());
  const SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, h};
  int flip = SDL_FLIP_NONE;
  if (scale.x < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (scale.y < 0) flip |= SDL_FLIP_VERTICAL;
  const SDL_Color c = ToSdl(sprite.color);
  SDL_SetTextureColorMod(picture->texture, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(picture->texture, c.a);
  SetBlend(*picture, c.a);
  SDL_RenderCopyExF(target, picture->texture, nullptr, &dst, view.ScreenAngle(object.rotation()),
                    nullptr, static_cast<SDL_RendererFlip>(flip));
}

// The band's two edges are offset from the outline along the mitred normal at each point, so
// neighbouring segments meet without gaps. Along a segment the texture repeats every
// thickness * (picture width / height), continuing from where the last segment stopped.
void Renderer::Impl::DrawSpline(const SplineSprite& spline, const View& view) {
  const std::size_t n = spline.points.size();
  if (n < 2 || spline.sprites.empty()) return;
  const SceneObject& object = *spline.gameObject();
  const Vec3 scale = object.lossyScale();
  const float half = spline.thickness * (std::abs(scale.x) + std::abs(scale.y)) / 4;
  if (half <= 0.0f) return;

  std::vector<Vec2> at(n), normal(n);  // world points; the left normal of the segment from each
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = spline.points[i].position;
    at[i] = object.TransformPoint({p.x, p.y, 0}).xy();
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 d = Normalized(at[(i + 1) % n] - at[i]);
    normal[i] = d == Vec2{} ? (i > 0 ? normal[i - 1] : Vec2{0, 1}) : Vec2{-d.y, d.x};
  }
  std::vector<Vec2> outer(n), inner(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 before = normal[(i + n - 1) % n];
    Vec2 miter = Normalized(before + normal[i]);
    if (miter == Vec2{}) miter = normal[i];  // the outline doubles back
    const float reach = half / std::max(Dot(miter, normal[i]), 1.0f / kMaxMiter);
    outer[i] = at[i] + miter * reach;
    inner[i] = at[i] - miter * reach;
  }

  for (auto& [texture, band] : bands) band.Clear();
  const SDL_Color color = ToSdl(spline.color);
  float u = 0.0f;  // where the texture stands at the segment's start, 0..1
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const int index = spline.points[i].spriteIndex;
    if (index < 0 || index >= static_cast<int>(spline.sprites.size())) {
      WarnOnce("spline:" + object.name() + ":" + std::to_string(index),
               "renderer: SplineSprite of \"" + object.name() + "\": point " + std::to_string(i) +
                   " has spriteIndex " + std::to_string(index) + " but there are " +
                   std::to_string(spline.sprites.size()) + " sprites; use 0.." +
                   std::to_string(spline.sprites.size() - 1));
      continue;
    }
    const Picture* picture = PictureOf(spline.sprites[index], object);
    if (!picture) continue;
    SetBlend(*picture, color.a);
    const float length = (at[j] - at[i]).Length();
    const float repeat =
        std::max(2 * half * picture->width / picture->height, length / kMaxRepeatsPerSegment);
    const float span = length / repeat;  // texture repeats along this segment

    auto it = std::find_if(bands.begin(), bands.end(),
                           [&](const auto& b) { return b.first == picture->texture; });
    if (it == bands.end()) it = bands.insert(bands.end(), {picture->texture, Mesh{}});
    Mesh& band = it->second;
    const auto point = [&](const std::vector<Vec2>& side, float t) {
      return view.ToScreen(side[i] + (side[j] - side[i]) * t);
    };
    // One quad per repeat, so u stays within 0..1 (SDL2 clamps, it does not wrap).
    for (float t0 = 0.0f; t0 < 1.0f;) {
      if (u > 1.0f - 1e-4f) u = 0.0f;  // a sliver of a repeat would make a step below rounding
      float t1 = span > 0.0f ? t0 + (1.0f - u) / span : 1.0f;
      if (t1 > 1.0f - 1e-5f) t1 = 1.0f;
      const float u1 = t1 == 1.0f ? u + (1.0f - t0) * span : 1.0f;
      band.AddQuad({Vertex(point(outer, t0), color, u, 0), Vertex(point(outer, t1), color, u1, 0),
                    Vertex(point(inner, t1), color, u1, 1), Vertex(point(inner, t0), color, u, 1)});
      u = u1 >= 1.0f ? u1 - std::floor(u1) : u1;
      t0 = t1;
    }
  }
  for (const auto& [texture, band] : bands) Render(texture, band);
}

void Renderer::Impl::DrawWorldText(const WorldText& label, const View& view) {
  const SceneObject& object = *label.gameObject();
  const TextTexture t = text.Get(
      label.text, static_cast<int>(std::lround(label.fontSize * view.pixelsPerUnit)), label.bold);
  if (!t.texture) return;
  const Vec3 scale = object.lossyScale();
  const float w = t.width * std::abs(scale.x), h = t.height * std::abs(scale.y);
  const SDL_FPoint centre = view.ToScreen(object.position().xy());
  const SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, h};
  const SDL_Color c = ToSdl(label.color);
  SDL_SetTextureColorMod(t.texture, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(t.texture, c.a);
  SDL_RenderCopyExF(target, t.texture, nullptr, &dst, view.ScreenAngle(object.rotation()), nullptr,
                    SDL_FLIP_NONE);
}

// --- The frame --------------------------------------------------------------------------------

Renderer::Renderer(SDL_Renderer* target, const PictureLibrary& pictures, Log& log,
                   PictureCache* cache)
    : impl_(std::make_unique<Impl>(target, pictures, log, cache)) {}

Renderer::~Renderer() = default;

void Renderer::UseFirstPictures(std::unique_ptr<FirstPictures> first) {
  impl_->first = std::move(first);
}

std::vector<std::string> Renderer::PicturesShown(const Scene& scene) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& name) {
    if (!name.empty()) names.push_back(name);
  };
  for (const Component* c : scene.Order()) {
    if (!c->isActiveAndEnabled()) continue;
    if (const auto* image = dynamic_cast<const Image*>(c)) {
      add(image->sprite);
    } else if (const auto* sprite = dynamic_cast<const SpriteRenderer*>(c)) {
      add(sprite->sprite);
    } else if (const auto* spline = dynamic_cast<const SplineSprite*>(c)) {
      for (const std::string& name : spline->sprites) add(name);
    }
  }
  return names;
}

void Renderer::Draw(const Scene& scene) {
  ++impl_->draws;
  // What the first frame did not take is not going to be drawn soon.
  if (impl_->draws == 2) impl_->first.reset();
  if (impl_->draws % kUnusedFramesBeforeReleaseKept == 0) impl_->ReleaseUnusedLargePictures();
  const Camera* camera = scene.FindObjectOfType<Camera>();
  const SDL_Color background = ToSdl(camera ? camera->backgroundColor : Color{0, 0, 0, 1});
  SDL_SetRenderDrawBlendMode(impl_->target, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(impl_->target, background.r, background.g, background.b, 255);
  SDL_RenderClear(impl_->target);

  const CanvasOrder canvases = CanvasesInDrawOrder(scene);
  for (const Canvas* canvas : canvases.underWorld) impl_->DrawCanvas(*canvas);
  if (camera) {
    impl_->DrawWorld(scene, *camera);
  } else {
    impl_->WarnOnce("camera",
                    "renderer: no active Camera in the scene; the world is not drawn "
                    "(add a Camera component to the main camera's object)");
  }
  for (const Canvas* canvas : canvases.overWorld) impl_->DrawCanvas(*canvas);
  impl_->text.EndFrame();
}

std::size_t Renderer::picturesMade() const {
  return std::count_if(impl_->made.begin(), impl_->made.end(), [](const auto& entry) {
    return entry.second.texture != nullptr || entry.second.released;
  });
}

std::size_t Renderer::pictureBytesHeld() const {
  std::size_t bytes = 0;
  for (const auto& [name, picture] : impl_->made)
    if (picture.texture) bytes += static_cast<std::size_t>(picture.width) * picture.height * 4;
  return bytes;
}

// --- Screenshots ------------------------------------------------------------------------------

bool Renderer::SaveScreenshot(const std::filesystem::path& file, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = "renderer: cannot write the screenshot " + file.string() + ": " + why;
    return false;
  };
  SDL_Renderer* target = impl_->target;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(target, &w, &h) != 0 || w <= 0 || h <= 0)
    return fail(std::string("the target has no size (") + SDL_GetError() + ")");
  // With a logical size the read would cover only the scaled view, whose pixel size SDL does not
  // tell exactly; without one it is the whole output, bars included.
  int logicalW = 0, logicalH = 0;
  SDL_RenderGetLogicalSize(target, &logicalW, &logicalH);
  if (logicalW > 0) SDL_RenderSetLogicalSize(target, 0, 0);
  const int stride = w * 4;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * h);
  const int read =
      SDL_RenderReadPixels(target, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), stride);
  if (logicalW > 0) SDL_RenderSetLogicalSize(target, logicalW, logicalH);
  if (read != 0) return fail(std::string("reading the pixels failed (") + SDL_GetError() + ")");
  // RGB24: the frame is opaque, whatever the read alpha says.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_RGB24, w, h, stride);
  const cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    return fail(std::string(cairo_status_to_string(status)) +
                "; check that the folder exists and is writable");
  return true;
}

}  // namespace rotunda
