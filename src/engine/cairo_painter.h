// The Painter over Cairo: pictures are painted into an ARGB32 image surface, and PaintPicture
// turns a PictureDef into pixels for a texture; WritePng into a PNG file.
//
// [x] paths, fills (plain, linear and radial gradients), strokes, clips, transforms
// [x] centred and placed text through Cairo's toy text API in "DejaVu Sans", bold when asked
// [x] dashed strokes and round joins
// [ ] text layout beyond one centred line (no wrapping, no shaping)
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/painter.h"

typedef struct _cairo cairo_t;

namespace rotunda {

class CairoPainter : public Painter {
 public:
  // Paints on `cairo`, whose target is width x height pixels; not owned.
  CairoPainter(cairo_t* cairo, int width, int height);

  // The picture's pixels, row by row from the top: width * height values of premultiplied
  // 0xAARRGGBB (Cairo's ARGB32). Transparent where nothing was painted; empty when a side <= 0.
  static std::vector<std::uint32_t> PaintPicture(const PictureDef& def);
  // Paints `def` into an ARGB32 surface and writes it to `png`. False with `*error` saying
  // why (a side <= 0, Cairo could not draw, the file cannot be written); `error` may be null.
  static bool WritePng(const PictureDef& def, const std::filesystem::path& png, std::string* error);

  int width() const override { return width_; }
  int height() const override { return height_; }

  void Save() override;
  void Restore() override;
  void Translate(float x, float y) override;
  void Rotate(float degrees) override;
  void Scale(float sx, float sy) override;

  void NewPath() override;
  void MoveTo(float x, float y) override;
  void LineTo(float x, float y) override;
  void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) override;
  void Arc(float cx, float cy, float radius, float fromDegrees, float toDegrees) override;
  void ClosePath() override;
  void Rectangle(float x, float y, float w, float h) override;
  void RoundedRectangle(float x, float y, float w, float h, float radius) override;
  void Circle(float cx, float cy, float radius) override;

  void Fill(Color color, bool preserve = false) override;
  void FillLinear(float x0, float y0, float x1, float y1, std::span<const GradientStop> stops,
                  bool preserve = false) override;
  void FillRadial(float cx, float cy, float radius, std::span<const GradientStop> stops,
                  bool preserve = false) override;
  void Stroke(Color color, float lineWidth, bool preserve = false) override;
  void SetDash(std::span<const float> lengths) override;
  void SetRoundJoins(bool round) override;
  void Clip() override;
  // Clears the current path (Cairo's text calls replace it).
  void CenteredText(std::string_view text, float x, float y, float size, Color color,
                    bool bold = true) override;
  void PlacedText(std::string_view text, float x, float y, float across, float down, float size,
                  Color color, bool bold = false) override;
  float TextWidth(std::string_view text, float size, bool bold = false) override;

 private:
  void Paint(bool preserve);

  cairo_t* cairo_;  // not owned
  int width_;
  int height_;
};

// Premultiplied 0xAARRGGBB to straight alpha, in place. SDL's software renderer blends only
// straight alpha, so textures carry it on every renderer.
void UnpremultiplyPixels(std::span<std::uint32_t> pixels);

}  // namespace rotunda
