// Pictures drawn by our own code: a PictureDef paints into a Painter the first time the picture is
// drawn. Coordinates are the picture's pixels, origin top-left, y down.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/color.h"

namespace rotunda {

struct GradientStop {
  float offset = 0.0f;  // 0..1 along the gradient
  Color color;
};

class Painter {
 public:
  virtual ~Painter() = default;

  virtual int width() const = 0;
  virtual int height() const = 0;

  virtual void Save() = 0;
  virtual void Restore() = 0;
  virtual void Translate(float x, float y) = 0;
  virtual void Rotate(float degrees) = 0;  // clockwise on the picture (y down)
  virtual void Scale(float sx, float sy) = 0;

  // Paths
  virtual void NewPath() = 0;
  virtual void MoveTo(float x, float y) = 0;
  virtual void LineTo(float x, float y) = 0;
  virtual void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) = 0;
  virtual void Arc(float cx, float cy, float radius, float fromDegrees, float toDegrees) = 0;
  virtual void ClosePath() = 0;
  virtual void Rectangle(float x, float y, float w, float h) = 0;
  virtual void RoundedRectangle(float x, float y, float w, float h, float radius) = 0;
  virtual void Circle(float cx, float cy, float radius) = 0;

  // Paint the current path; `preserve` keeps it for another paint.
  virtual void Fill(Color color, bool preserve = false) = 0;
  virtual void FillLinear(float x0, float y0, float x1, float y1,
                          std::span<const GradientStop> stops, bool preserve = false) = 0;
  virtual void FillRadial(float cx, float cy, float radius, std::span<const GradientStop> stops,
                          bool preserve = false) = 0;
  virtual void Stroke(Color color, float lineWidth, bool preserve = false) = 0;
  // The dashes of the strokes that follow: lengths on, off, on, ... in pixels; empty: solid.
  virtual void SetDash(std::span<const float> lengths) = 0;
  // Whether the corners of the strokes that follow are round rather than mitred (the default).
  virtual void SetRoundJoins(bool round) = 0;
  virtual void Clip() = 0;  // intersects the clip with the current path
  // Text centred on (x, y), in the DejaVu face.
  virtual void CenteredText(std::string_view text, float x, float y, float size, Color color,
                            bool bold = true) = 0;
  // Text placed by a fraction of its box: `across` 0 puts its left edge at x, 0.5 its middle, 1
  // its right edge; `down` 0 puts its top at y, 0.5 its middle, 1 its bottom. The box is the
  // advance by the face's height, not the glyphs', so a row of labels shares one baseline.
  virtual void PlacedText(std::string_view text, float x, float y, float across, float down,
                          float size, Color color, bool bold = false) = 0;
  // How far `text` advances at `size`, in pixels.
  virtual float TextWidth(std::string_view text, float size, bool bold = false) = 0;
};

struct PictureDef {
  int width = 256;  // pixels
  int height = 256;
  std::function<void(Painter&)> paint;
};

// The named pictures of a game; the scene assembly fills it.
class PictureLibrary {
 public:
  void Add(std::string name, PictureDef def) { pictures_[std::move(name)] = std::move(def); }
  const PictureDef* Find(std::string_view name) const {
    auto it = pictures_.find(name);
    return it == pictures_.end() ? nullptr : &it->second;
  }
  std::size_t size() const { return pictures_.size(); }

 private:
  std::map<std::string, PictureDef, std::less<>> pictures_;
};

}  // namespace rotunda
